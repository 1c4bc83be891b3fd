#pragma once
// The command line of r11-host and the parameter text it builds from it.
#include <optional>
#include <string>
#include <vector>

namespace r11::host {

struct HostOptions {
    std::string plugin; // empty: the installed plug-in
    std::string server;
    std::string user;
    std::string company; // DEFAULT COMPANY, empty when not given
    std::string paramsFile; // the whole parameter text from a file
    std::optional<double> setCompany;
    bool modeless = false;
    bool sessionOnly = false;
    bool keepLoaded = false; // never dlclose: the library stays until the process ends
    std::string openArchive; // a report archive to show instead of a session; empty when not asked
    bool help = false;
};

// Throws std::invalid_argument with a one-line message for a bad command line.
HostOptions parseOptions(const std::vector<std::string> &args);

// "name=value" lines ended by CR LF, as the plug-in reads them.
std::string parameterText(const HostOptions &options, const std::string &password);

const char *usage();

} // namespace r11::host
