#include "catalogue/CheckingHost.h"

const std::string& checkingHost()
{
    static const std::string host = [] {
        const std::string version = TIDEWHELK_VERSION;
        const std::string build = TIDEWHELK_BUILD;
        return (version.empty() ? "?" : version) + "(" + (build.empty() ? "?" : build) + ") hardened=0";
    }();
    return host;
}
