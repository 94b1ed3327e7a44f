// Registration of the system pages and the link's calls into them.
#include "pages/system/offline_show.h"
#include "pages/system/system_pages.h"
#include "protocol/link_hooks.h"
#include "shell/page.h"
#include "shell/page_open.h"

// Each page's source defines its own function of this kind, so a new page needs a declaration here
// and a call below.
const PageOps* set_sys_ops();
const PageOps* network_ops();
const PageOps* set_record_ops();
const PageOps* set_phones_ops();
const PageOps* mute_group_ops();
const PageOps* phantom_group_ops();
const PageOps* signal_ops();
const PageOps* set_copy_ops();
const PageOps* phone_mixes_ops();

void pages_system_register() {
    page_registry_set(set_sys_ops());
    page_registry_set(network_ops());
    page_registry_set(set_record_ops());
    page_registry_set(set_phones_ops());
    page_registry_set(mute_group_ops());
    page_registry_set(phantom_group_ops());
    page_registry_set(signal_ops());
    page_registry_set(set_copy_ops());
    page_registry_set(phone_mixes_ops());
    page_open_set_route(PAGE_SET_SYS, set_sys_open_route);
    // Only fills the device list's hooks for a new and an opened show. No show is started here.
    offline_show_install();
    LinkHooks& h = link_hooks();
    // The hook gives forced first, but open_lock_screen takes lock first. Both are bool, so the
    // compiler would not notice a swap, and the function cannot simply be assigned like the ones
    // below.
    h.open_lock_screen = [](bool forced, bool lock) { open_lock_screen(lock, forced); };
    h.close_lock_screen = close_lock_screen;
    h.close_change_password = close_change_password;
    h.close_factory_reset = close_factory_reset;
    h.set_device_name_label = set_device_name_label;
    h.set_firmware_label = set_firmware_label;
    h.network_on_key = network_on_key;
    h.network_on_ssid_list = network_on_ssid_list;
    h.network_saved = network_saved;
}
