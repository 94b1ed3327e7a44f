// Registration of the channel editor's pages.
#include "pages/edit/edit_cont.h"
#include "pages/edit/edit_dca.h"
#include "pages/edit/edit_efx.h"
#include "pages/edit/edit_input.h"
#include "pages/edit/edit_output.h"
#include "pages/pages.h"
#include "shell/page.h"
#include "shell/shell.h"

namespace {

// The entries are positional, so a null holds the place of a hook the page does not supply.
// Dropping one would move every later function into another slot.
const PageOps kEditCont = {
    PAGE_EDIT_CONT, "edit_cont", edit_cont_create, edit_cont_leave, edit_cont_enter, edit_cont_set_argument,
    edit_cont_panel_key, edit_cont_panel_encoder, nullptr, edit_cont_param_changed, edit_cont_name_changed, nullptr,
};
const PageOps kEditOutput = {
    PAGE_EDIT_OUTPUT, "edit_output", edit_output_create, edit_output_leave, nullptr, edit_output_set_argument,
    edit_output_panel_key, edit_output_panel_encoder, nullptr, edit_output_param_changed, edit_output_name_changed,
    nullptr,
};
const PageOps kEditInput = {
    PAGE_EDIT_INPUT, "edit_input", edit_input_create, edit_input_leave, nullptr, edit_input_set_argument,
    edit_input_panel_key, edit_input_panel_encoder, nullptr, edit_input_param_changed, edit_input_name_changed,
    nullptr,
};
const PageOps kEditEfx = {
    PAGE_EDIT_EFX, "edit_efx", edit_efx_create, edit_efx_leave, nullptr, edit_efx_set_argument,
    nullptr, edit_efx_panel_encoder, nullptr, edit_efx_param_changed, edit_efx_name_changed, nullptr,
};
// The leave slot is null here as well as the panel key and encoder slots, while enter is filled,
// as it is for the cont page.
const PageOps kEditDca = {
    PAGE_EDIT_DCA, "edit_dca", edit_dca_create, nullptr, edit_dca_enter, edit_dca_set_argument,
    nullptr, nullptr, nullptr, edit_dca_param_changed, edit_dca_name_changed, nullptr,
};

}  // namespace

// The registry is handed the addresses of the tables above. They have static storage, so the
// pointers stay valid for the life of the program.
void pages_edit_register() {
    page_registry_set(&kEditCont);
    page_registry_set(&kEditInput);
    page_registry_set(&kEditOutput);
    page_registry_set(&kEditDca);
    page_registry_set(&kEditEfx);
    // The flag outlives the call, so a repeated registration sets the five pages again but takes
    // no second icon slot.
    static bool icon_added = false;  // the shell keeps a few icon slots only
    if (!icon_added) shell_add_link_icon(edit_cont_set_online);
    icon_added = true;
}
