#pragma once

#include <QString>

namespace guided_actions {

// Tells the operator through the application's message display (category none).
void showWarningMessage(const QString& text);
void showErrorMessage(const QString& text);

} // namespace guided_actions
