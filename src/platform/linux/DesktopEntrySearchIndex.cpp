/*
 * Turns searchable items into freedesktop desktop-entry text and writes each item to its own file
 * in the applications folder. escapeValue and execValue make each value a single escaped line,
 * desktopEntry assembles all keys for one item, and indexSearchableItems checks each identifier,
 * writes the file atomically and reports once to the completion after every item has been tried.
 * operatingSystemVersion reads VERSION_ID from the first os-release file that has it.
 */
#include "platform/linux/DesktopEntrySearchIndex.h"

#include <cstdlib>
#include <fstream>

#include "platform/Files.h"

namespace ulvo {

namespace {

// A value of a desktop entry: one line, with the escapes the format knows.
std::string escapeValue(std::string_view text, bool inList) {
    // Each control character becomes a two-character escape, so the value stays on one line; for
    // example "a;b" followed by a newline, in a list, becomes a\;b\n.
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\\':
                out += "\\\\";
                break;
            // Semicolons separate list items, so they are escaped only inside list values;
            // elsewhere the fallthrough copies them unchanged.
            case ';':
                if (inList) {
                    out += "\\;";
                    break;
                }
                [[fallthrough]];
            default:
                out += c;
        }
    }
    return out;
}

// The Exec key: a path with reserved characters is quoted, and inside the
// quotes the characters the format reserves are escaped.
std::string execValue(std::string_view program) {
    // Any of these characters forces quoting; a path without them goes out as a plain escaped
    // value.
    const std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    if (program.find_first_of(reserved) == std::string_view::npos) {
        return escapeValue(program, false);
    }
    std::string quoted = "\"";
    for (const char c : program) {
        // Inside the quotes these four characters take a backslash; escapeValue then doubles every
        // backslash, so /a$b becomes "/a\\$b" in the file.
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return escapeValue(quoted, false);
}

}  // namespace

DesktopEntrySearchIndex::DesktopEntrySearchIndex(std::filesystem::path applications,
                                                 std::string executable)
    : applications_(std::move(applications)), executable_(std::move(executable)) {}

// A non-empty XDG_DATA_HOME wins; otherwise HOME is used, and "." when HOME is unset or empty.
std::filesystem::path DesktopEntrySearchIndex::defaultApplicationsFolder() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
        return std::filesystem::path(data) / "applications";
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : ".") / ".local/share/applications";
}

std::string DesktopEntrySearchIndex::desktopEntry(const SearchableItem& item) const {
    // Every keyword, the last included, is followed by ';', so {"a","b"} gives a;b;.
    std::string keywords;
    for (const auto& keyword : item.keywords)
        keywords += escapeValue(keyword, true) + ";";
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           escapeValue(item.title, false) +
           "\n"
           "Comment=" +
           escapeValue(item.contentDescription, false) +
           "\n"
           "Keywords=" +
           keywords +
           "\n"
           "Exec=" +
           execValue(executable_) +
           "\n"
           // Launchers hide the entry once the program is gone.
           "TryExec=" +
           escapeValue(executable_, false) +
           "\n"
           "Icon=" +
           escapeValue(item.domainIdentifier, false) +
           "\n"
           "StartupWMClass=" +
           escapeValue(item.domainIdentifier, false) +
           "\n"
           "Terminal=false\n"
           "Categories=GTK;Utility;\n"
           "X-Ulvo-ContentType=" +
           escapeValue(item.contentType, false) +
           "\n"
           "X-Ulvo-UniqueIdentifier=" +
           escapeValue(item.uniqueIdentifier, false) + "\n";
}

void DesktopEntrySearchIndex::indexSearchableItems(const std::vector<SearchableItem>& items,
                                                   Completion completion) {
    // Stays ok unless a write or check fails; a later failure replaces an earlier one, so only the
    // last error reaches the completion, and the remaining items are still written.
    Status status;
    for (const auto& item : items) {
        // The domain identifier names the file; it must be a plain name.
        const std::filesystem::path name(item.domainIdentifier + ".desktop");
        // Rejects an empty identifier, one holding a folder separator and any containing "..", so
        // the file cannot land outside the applications folder.
        if (item.domainIdentifier.empty() || name.has_parent_path() ||
            item.domainIdentifier.find("..") != std::string::npos) {
            status = Error{errordomain::kFile, 0, "bad identifier " + item.domainIdentifier};
            continue;
        }
        if (Status written = files::writeAtomically(applications_ / name, desktopEntry(item));
            !written.ok()) {
            status = std::move(written);
        }
    }
    // The completion may be empty; when set it is called exactly once.
    if (completion) completion(status);
}

std::string operatingSystemVersion() {
    // /etc is tried first; the first VERSION_ID line found is returned.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("VERSION_ID=", 0) != 0) continue;
            // 11 is the length of "VERSION_ID=".
            std::string value = line.substr(11);
            // A value starting with a quote loses its first and last characters, so "22.04" in
            // quotes becomes 22.04.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) {
                value = value.substr(1, value.size() - 2);
            }
            return value;
        }
    }
    // Empty when neither file can be read or has the key.
    return {};
}

}  // namespace ulvo
