/*
 * Carries a decoded reply value to its widget. ApplyDecodeAction looks at which kind of action it
 * holds, then field() or list() maps the target to a line edit or a combo box. A target of the
 * wrong kind maps to null and the action is dropped silently, as is an action of another kind.
 */
#include "ReplyTargets.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

QLineEdit* field(const frmMainControls& c, Target target) {
    switch (target) {
    case Target::FhGPRSaddr:
        return c.fhGPRSaddr;
    case Target::RandomId:
        return c.random_ID;
    case Target::TmUserRevise:
        return c.TM_User_revise;
    case Target::DeviceTemp:
        return c.device_Temp;
    case Target::PT_T1:
        return c.PT_T1;
    case Target::PT_T2:
        return c.PT_T2;
    case Target::PT_T3:
        return c.PT_T3;
    case Target::PT_T4:
        return c.PT_T4;
    case Target::PT_T5:
        return c.PT_T5;
    case Target::PT_T6:
        return c.PT_T6;
    // A new text target needs its case above, or its values never show.
    default:
        return nullptr;
    }
}

QComboBox* list(const frmMainControls& c, Target target) {
    switch (target) {
    case Target::Bt:
        return c.bt;
    case Target::UsartStop:
        return c.usart_stop;
    case Target::UsartPS:
        return c.usart_PS;
    case Target::InType:
        return c.IN_Type;
    default:
        return nullptr;
    }
}

} // namespace

void ApplyDecodeAction(const frmMainControls& controls, const DecodeAction& action) {
    if (const auto* setText = std::get_if<SetText>(&action)) {
        if (QLineEdit* edit = field(controls, setText->target))
            edit->setText(setText->text);
    } else if (const auto* select = std::get_if<SelectPosition>(&action)) {
        QComboBox* combo = list(controls, select->target);
        // With three entries, positions 0 to 2 pass and 3 is ignored, leaving the selection as it
        // was; setCurrentIndex(-1) would clear it.
        if (combo && select->position >= 0 && select->position < combo->count())
            combo->setCurrentIndex(select->position);
    }
}
