// Catches the warnings and critical messages GLib-based libraries log (GTK's
// "Gtk-CRITICAL", WebKit's, GLib's own) while a watch lives, for tests that
// want none. Every message still reaches the usual output. One watch at a
// time; main thread or any (the record is locked).
#pragma once

#include <string>
#include <vector>

namespace ulvo {

class LogWatch {
  public:
    LogWatch();
    ~LogWatch();
    LogWatch(const LogWatch&) = delete;
    LogWatch& operator=(const LogWatch&) = delete;

    // "DOMAIN-LEVEL message" of each warning or critical message so far.
    std::vector<std::string> problems() const;
};

}  // namespace ulvo
