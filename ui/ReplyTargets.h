#pragma once

#include "ReplyDecoder.h"
#include "frmMainControls.h"

// Shows one decoded value in the main window's control that it names. A
// position set in a list raises the list's selection event, as a user's pick does.
void ApplyDecodeAction(const frmMainControls& controls, const DecodeAction& action);
