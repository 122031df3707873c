/*
 * Swaps a default C locale for US English, keeping others.
 */
#include "core/SortLocale.h"

QLocale sortLocale()
{
    const QLocale locale;
    return locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
}
