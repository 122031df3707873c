#pragma once

#include <QString>

// The version this build of Tidewhelk carries ("0.1.0"), as documents record it
// and update checks compare it.
QString appShortVersion();
