/*
 * Turns the macro TIDEWHELK_VERSION, which must be a string literal, into a QString.
 */
#include "app/services/AppVersion.h"

QString appShortVersion()
{
    return QStringLiteral(TIDEWHELK_VERSION);
}
