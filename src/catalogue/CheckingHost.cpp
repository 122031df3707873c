/*
 * Joins the build-time macros into one text on the first call; a version or build that comes out
 * empty is written as "?".
 */
#include "catalogue/CheckingHost.h"

#include "catalogue/SourceStamp.h"

const std::string& checkingHost()
{
    static const std::string host = [] {
        const std::string version = TIDEWHELK_VERSION;
        const std::string packagerBuild = TIDEWHELK_BUILD;
        const std::string build = packagerBuild.empty() ? std::string(TIDEWHELK_SOURCE_STAMP) : packagerBuild;
        return (version.empty() ? "?" : version) + "(" + (build.empty() ? "?" : build) + ") hardened=0";
    }();
    return host;
}
