/*
 * Makes the one hub at first use and never deletes it.
 */
#include "core/NotificationHub.h"

NotificationHub& NotificationHub::shared()
{
    static NotificationHub* instance = new NotificationHub;
    return *instance;
}
