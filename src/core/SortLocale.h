#pragma once

#include <QLocale>

// The locale names are sorted in. The C locale's collator compares code units,
// so digit runs would not count as numbers and case would; a process without a
// locale sorts as English does.
QLocale sortLocale();
