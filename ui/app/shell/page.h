// Page registry, page hosts, containers with hosts, and navigation.
#pragma once
#include <QWidget>
#include <cstdint>
#include <vector>

#include "param/param_types.h"
#include "shell/obj.h"

using PageObj = QWidget*;

// One constant record per page type; any hook may be null.
struct PageOps {
    int type;
    const char* name;
    void (*create)(PageObj page, int type);
    void (*leave)(PageObj page);
    void (*enter)(PageObj page);
    void (*set_argument)(PageObj page, int32_t argument);
    void (*panel_key)(PageObj page, uint16_t key_code);
    void (*panel_encoder)(PageObj page, int encoder, int delta);
    void* reserved;
    void (*param_changed)(PageObj page, ParamId id, uint16_t value, int flag);
    void (*name_changed)(PageObj page, int slot, const char* text);
    void (*scene_name_changed)(PageObj page, int scene, const char* text);
};

inline constexpr int PAGE_TYPE_SLOTS = 32;
inline constexpr int32_t PAGE_NO_ARG = INT32_MIN;  // 0x80000000: "no argument"

enum PageType {
    PAGE_HOME = 1, PAGE_BRIEF_CONT = 2, PAGE_BRIEF_CHANNEL = 3, PAGE_BRIEF_FADER = 4,
    PAGE_EDIT_CONT = 5, PAGE_EDIT_INPUT = 6, PAGE_EDIT_EFX = 7, PAGE_EDIT_OUTPUT = 8,
    PAGE_EDIT_DCA = 9, PAGE_PLAYER = 14, PAGE_SETTING = 15, PAGE_SET_SCENE = 16,
    PAGE_SET_COPY = 17, PAGE_SET_MUTE_GROUP = 19, PAGE_SET_PHANTOM_GROUP = 20,
    PAGE_SET_RECORD = 21, PAGE_SET_PHONES = 22, PAGE_NETWORK = 24, PAGE_SIGNAL = 25,
    PAGE_SET_SYS = 29, PAGE_FACTORY_MODE = 31,
    // This program's own pages (registered by their modules, not by the
    // registry's initial table).
    PAGE_PHONE_MIXES = 23,
};

// Fills the registry with the 21 page types (name only until a page module
// installs its record with page_registry_set).
void page_registry_init();
void page_registry_set(const PageOps* ops);
const PageOps* page_ops(int type);  // null for an empty slot

// Page host: creates its pages on first show and switches between them.
class PageHost : public Box {
public:
    struct Entry {
        PageObj page = nullptr;
        int type = 0;
    };
    explicit PageHost(QWidget* parent);
    std::vector<Entry> entries;
    PageObj current = nullptr;
    int current_type = 0;
};

struct PageRef {
    const PageOps* ops = nullptr;
    PageObj page = nullptr;
};

PageHost* page_host_create(QWidget* parent, const int* types, int count);
void page_host_show(QWidget* host, int type, int32_t argument);
PageRef page_host_current(QWidget* host);

// Object that holds page hosts (the root container and container pages).
class HostContainer : public Box {
public:
    explicit HostContainer(QWidget* parent) : Box(parent) {}
    std::vector<PageHost*> hosts;
};

void container_set_hosts(QWidget* container, PageHost* const* hosts, int count);
PageObj container_show(QWidget* container, int index, int type, int32_t argument);
PageRef container_current(QWidget* container, int index);
// The container of a page: the page itself or its first HostContainer inside.
HostContainer* container_of(PageObj page);

// A container page's host: a HostContainer child of parent with one page
// host of the given types; the caller places it in its own layout.
HostContainer* host_container_create(QWidget* parent, const int* types, int count);
// Type of the page current in the container's first host (0: none).
int container_current_type(QWidget* container);
// Makes a page fill its host (pages are created at their content's size).
void page_fill(PageObj page);
// Hooks that a container page passes on to the page shown in its host.
void container_forward_set_argument(QWidget* container, int32_t argument);
void container_forward_panel_key(QWidget* container, uint16_t key);
void container_forward_panel_encoder(QWidget* container, int encoder, int delta);
void container_forward_param_changed(QWidget* container, ParamId id, uint16_t value, int flag);
void container_forward_name_changed(QWidget* container, int slot, const char* text);
void container_forward_scene_name_changed(QWidget* container, int scene, const char* text);

// Root container; set by the shell's start-up composition.
void root_container_set(HostContainer* root);
HostContainer* root_container();

PageObj navigate(int type, int32_t argument);
PageRef current_page();
PageObj home_navigate(int type, int32_t argument);
void show_slot(int slot);
// Channel editor on a strip: home, then edit_cont with the slot, then in it
// the block's page (input 6, FX 7, bus 8, DCA 9) with the instance.
void edit_channel(int block, int instance);
int last_bank();

// Closes shared transients before every page switch (text entry, colour picker).
using TransientCloser = void (*)();
void page_set_transient_closer(int index, TransientCloser fn);  // index 0..3

// Installs the model's and link's calls into the current page.
void page_hooks_install();
// Current page's panel encoder (encoder 0 is the mouse wheel).
void page_panel_encoder(int encoder, int delta);
void page_panel_key(uint16_t code);
