/*
 * Passes warning and error texts to the application's host with the matching severity; when there
 * is no host, the text is written to the guided actions log instead of being dropped.
 */
#include "GuidedActionsMessages.h"

#include "GuidedActions/GuidedActionsLogging.h"
#include "VehicleHost.h"

namespace guided_actions {

namespace {
void show(const QString& text, int type)
{
    if (VehicleHost* host = vehicleHost()) {
        host->showMessage(text, type, VehicleHost::MessageCategoryNone);
    } else {
        qCWarning(GuidedActionsLog) << "showMessage" << "no host for:" << text;
    }
}
} // namespace

void showWarningMessage(const QString& text)
{
    show(text, VehicleHost::MessageWarning);
}

void showErrorMessage(const QString& text)
{
    show(text, VehicleHost::MessageError);
}

} // namespace guided_actions
