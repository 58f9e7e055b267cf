// SPDX-License-Identifier: MIT
// Reading the setup program's arguments.
#include "installer/SetupCommandLine.h"

#include <QString>

#include "installer/uOpts.h"

namespace installer {
namespace {

// Turns the setup program's arguments into options or one usage error, and holds the texts of
// --help and --version. ParseSetupCommandLine first walks the arguments, stopping at the first one
// it cannot use, and then checks the combinations, which can be judged only once the whole line
// has been read. Errors are returned as text and not printed, so a caller must look at the error
// before it uses the options.
constexpr char kVersion[] = "Vantrel setup 1.1";

// The place of the name in LanguageNames(), ignoring case, so "Spanish" and "SPANISH" give the
// same index; -1 when it is not there.
int LanguageIndex(const std::string& name) {
    const QStringList& names = LanguageNames();
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// "--name value" or "--name=value"; false when this argument is not `name`.
bool TakeValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name,
               std::optional<std::string>& value, std::string& error) {
    const std::string& arg = args[i];
    // The "=" belongs to the prefix, so "--directory=x" is not taken for "--dir". "--dir=" is
    // accepted and sets an empty value.
    if (arg.starts_with(name + "=")) {
        value = arg.substr(name.size() + 1);
        return true;
    }
    if (arg != name) return false;
    // Returning true with the error set tells the caller that the argument was recognised; false
    // would let its chain go on and call it unknown.
    if (i + 1 >= args.size()) {
        error = name + " needs a value";
        return true;
    }
    // Moves the caller's index onto the value, and the loop's own step then passes it. The value
    // is taken as it stands: "--dir --uninstall" names a folder "--uninstall".
    value = args[++i];
    return true;
}

}  // namespace

TParsedCommandLine ParseSetupCommandLine(const std::vector<std::string>& args) {
    TParsedCommandLine parsed;
    TSetupOptions& options = parsed.options;
    std::string& error = parsed.error;
    bool uninstall = false, help = false, version = false;
    std::optional<std::string> language, log;
    for (std::size_t i = 0; i < args.size() && error.empty(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--unattended") options.unattended = true;
        else if (arg == "--uninstall") uninstall = true;
        else if (arg == "--help" || arg == "-h") help = true;
        else if (arg == "--version") version = true;
        else if (TakeValue(args, i, "--dir", options.folder, error)) continue;
        else if (TakeValue(args, i, "--language", language, error)) continue;
        else if (TakeValue(args, i, "--log", log, error)) continue;
        else error = "unknown argument '" + arg + "'";
    }
    if (!error.empty()) return parsed;
    if (help) options.mode = TSetupMode::Help;
    else if (version) options.mode = TSetupMode::Version;
    else if (uninstall) options.mode = TSetupMode::Uninstall;
    if ((help || version) && args.size() > 1) error = "--help and --version take no other arguments";
    else if ((options.folder || language) && (!options.unattended || uninstall))
        error = "--dir and --language go with an unattended installation";
    else if (log && log->empty()) error = "--log needs a file name";
    if (!error.empty()) return parsed;
    if (language) {
        // An unknown name leaves -1 here, which is no index into LanguageNames(); the error set
        // with it marks the options as unusable.
        options.language = LanguageIndex(*language);
        if (options.language < 0) error = "unknown language '" + *language + "' (english, spanish or portuguese)";
    }
    if (log) options.logFile = *log;
    return parsed;
}

std::string SetupUsage() {
    return "Usage: setup                 install Vantrel with the setup windows\n"
           "       setup --unattended [--dir FOLDER] [--language LANGUAGE] [--log FILE]\n"
           "       setup --uninstall [--unattended] [--log FILE]\n"
           "       setup --help | --version\n"
           "\n"
           "  --unattended   no windows and no questions\n"
           "  --dir FOLDER   the folder to install into, one of the folders of PATH\n"
           "                 (default: the first of them in sorted order)\n"
           "  --language     english (default), spanish or portuguese\n"
           "  --log FILE     append one line per action to FILE\n"
           "  --uninstall    remove the installation (files changed since are kept)\n"
           "\n"
           "Exit status: 0 completed, 1 failed or aborted, 2 usage error,\n"
           "3 declined or cancelled.\n";
}

std::string SetupVersion() { return std::string(kVersion) + "\n"; }

}  // namespace installer
