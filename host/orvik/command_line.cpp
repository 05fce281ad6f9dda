/*
 * Turns the program's argument list into a CommandLine. Options set folders, output paths, flags
 * and macro variables, and the single argument that is not an option becomes the job file. Usage
 * returns the help text for these options.
 */
#include "host/orvik/command_line.h"

#include <cstdlib>

namespace orvik::host {

const char* Usage()
{
    return "usage: orvik [options] JOBFILE\n"
           "  --set NAME=VALUE   set macro variable NAME (&NAME in the job)\n"
           "  --set NAME         set macro variable NAME from environment variable NAME\n"
           "  --log FILE         write the log to FILE (default: standard error)\n"
           "  --lst FILE         write the printed output to FILE (default: standard output)\n"
           "  --module-path DIR  load procedure and engine modules from DIR\n"
           "                     (default: the folder of orvik)\n"
           "  --catalog-dir DIR  read the message catalogues from DIR\n"
           "                     (default: the folder catalog beside orvik)\n"
           "  --allow-oscmd      let procedures run operating-system commands\n"
           "  --dump-work DIR    write every data set of WORK as DIR/NAME.csv at the job's end\n"
           "  --help             show this text\n";
}

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& out, std::string& error)
{
    // Arguments are read left to right. A repeated value option overwrites the earlier value,
    // while each --set appends another macro pair.
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::string value;
        bool hasValue = false;
        // Only arguments starting with "--" may carry an inline value: "--log=run.log" splits at
        // the first '=' into "--log" and "run.log".
        if (arg.rfind("--", 0) == 0) {
            const size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                hasValue = true;
            }
        }
        // take uses the inline value or else the next argument, advancing i so that argument is
        // not read again as an option. An empty value is rejected in either form, so "--log="
        // fails just as "--log" followed by an empty argument does.
        auto take = [&](std::string& into) {
            if (!hasValue) {
                if (i + 1 >= args.size()) {
                    error = arg + " needs a value";
                    return false;
                }
                value = args[++i];
            }
            if (value.empty()) {
                error = arg + " needs a value";
                return false;
            }
            into = value;
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            out.help = true;
        } else if (arg == "--allow-oscmd") {
            out.config.allowOsCommands = true;
        } else if (arg == "--log") {
            if (!take(out.logPath))
                return false;
        } else if (arg == "--lst") {
            if (!take(out.listPath))
                return false;
        } else if (arg == "--module-path") {
            if (!take(out.config.modulePath))
                return false;
        } else if (arg == "--catalog-dir") {
            if (!take(out.config.catalogDir))
                return false;
        } else if (arg == "--dump-work") {
            if (!take(out.config.dumpWorkDir))
                return false;
        } else if (arg == "--set") {
            std::string setting;
            if (!take(setting))
                return false;
            // With '=', everything after the first '=' is the value, so "--set A=b=c" sets A to
            // "b=c". Without '=', the value comes from the environment variable of the same name.
            const size_t eq = setting.find('=');
            std::string name = setting.substr(0, eq);
            std::string text;
            if (eq != std::string::npos) {
                text = setting.substr(eq + 1);
            } else {
                const char* env = std::getenv(name.c_str());
                if (!env) {
                    error = "--set " + name + ": the environment variable " + name + " is not set";
                    return false;
                }
                text = env;
            }
            // The name is checked only after the environment lookup, so an invalid name given
            // without '=' first reports that its variable is unset.
            if (!Macros::ValidName(name)) {
                error = "--set: \"" + name + "\" is not a valid macro variable name";
                return false;
            }
            out.config.macros.emplace_back(std::move(name), std::move(text));
        } else if (arg.rfind("-", 0) == 0 && arg.size() > 1) {
            error = "unknown option " + arg;
            return false;
        } else if (out.jobFile.empty()) {
            out.jobFile = arg;
        } else {
            error = "only one job file can be run: " + out.jobFile + " and " + arg;
            return false;
        }
    }
    // A missing job file is an error only when help was not asked for.
    if (out.jobFile.empty() && !out.help) {
        error = "no job file given";
        return false;
    }
    return true;
}

} // namespace orvik::host
