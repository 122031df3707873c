/*
 * Gives TIDEWHELK_VERSION, which must be a string literal, as a QString.
 */
#include "app/AppVersion.h"

QString appShortVersion()
{
    return QStringLiteral(TIDEWHELK_VERSION);
}
