// SPDX-License-Identifier: MIT
// The setup program's log (--log FILE): one line per action, appended, each
// beginning with the local date and time, written at once so that a log
// survives whatever ends the program.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace installer {

class TInstallLog {
public:
    // A log that writes nothing until Open succeeds.
    TInstallLog() = default;

    // Opens `path` for appending (creating it); on failure `error` says why.
    bool Open(const std::string& path, std::string& error);
    bool IsOpen() const { return file_ != nullptr; }
    void Line(const std::string& text);

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
};

}  // namespace installer
