// The command language that drives the app as a user (and the system around
// it) would: one command per line, one JSON answer each. The headless driver
// and the desktop control socket both hand their lines here; each platform
// only adapts input and output and does what only it can (ControlHost). The
// verbs are listed in README.md ("Driving the app").
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ControlHost.h"

namespace ulvo {

// A command line split into words, the rest of the line kept for text
// arguments.
class CommandLine {
  public:
    explicit CommandLine(std::string line);

    bool isBlank() const { return words_.empty() || words_[0].starts_with('#'); }
    const std::string& verb() const { return words_[0]; }
    std::size_t size() const { return words_.size(); }
    // Word `index` (0 is the verb); throws when missing, naming `what`.
    const std::string& word(std::size_t index, const char* what) const;
    double number(std::size_t index, const char* what) const;
    int integer(std::size_t index, const char* what) const;
    // The text after the first `skip` words: a JSON string when it starts
    // with a quote, else the rest of the line as written (inner and trailing
    // blanks kept).
    std::string text(std::size_t skip) const;

  private:
    std::string line_;
    std::vector<std::string> words_;
    std::vector<std::size_t> starts_;
};

class ScreenCommands final : public LineCommands {
  public:
    explicit ScreenCommands(ControlHost& host);

    // Runs one line; `answer` gets {"ok", "command", ...} once the app has
    // settled (with the screen for the verbs that change it), or
    // {"ok": false, "error"}.
    void execute(const std::string& line, std::function<void(Value)> answer) override;

    // The verbs, for --help and the README.
    static std::string usage();

  private:
    using Reply = std::function<void(Value extra)>;
    struct Verb;
    static const std::vector<Verb>& verbs();

    void lifecycle(const CommandLine& command);
    void select(const CommandLine& command);
    void tap(const CommandLine& command);
    void alert(const CommandLine& command);
    void row(const CommandLine& command);
    Value webViewEvent(const CommandLine& command);
    Value location(const CommandLine& command);
    void share(const CommandLine& command);
    void evaluate(const CommandLine& command, Reply reply,
                  const std::function<void(const std::string&)>& fail);
    Value requests() const;

    ControlHost& host_;
    std::shared_ptr<std::vector<Value>> events_;
};

}  // namespace ulvo
