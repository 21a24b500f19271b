/* A keyboard and a mouse for the Wayland pass: one virtual keyboard and one
 * virtual pointer, kept open for the whole run, driven by lines on standard
 * input. The compositor sees them as input devices, so what a program gets
 * from them is what it gets from a person.
 *
 *     wlinput WIDTH HEIGHT
 *
 *     key COMBO ...   each COMBO pressed and released in turn: "Return",
 *                     "ctrl+a", "shift+Tab" (keysym names, modifiers first)
 *     move X Y        the pointer to X,Y on the WIDTHxHEIGHT output
 *     click X Y       a left click there
 *
 * Each line is answered "ok" once the compositor has taken its events (a
 * round trip), or "error ..." for a line it could not act on.
 */

#define _GNU_SOURCE
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <linux/input-event-codes.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

static struct wl_seat *seat;
static struct zwp_virtual_keyboard_manager_v1 *keyboard_manager;
static struct zwlr_virtual_pointer_manager_v1 *pointer_manager;

static void global(void *data, struct wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    (void)data;
    (void)version;
    if (strcmp(interface, wl_seat_interface.name) == 0 && !seat)
        seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        keyboard_manager = wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
    else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        pointer_manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
}

static void global_remove(void *data, struct wl_registry *registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

static uint32_t now_ms(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint32_t)(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

struct key
{
    xkb_keycode_t code;
    int shifted; /* the keysym is on the key's second level */
};

/* The key that gives the keysym on the keymap's first layout, preferring the
 * unshifted level, so that "a" and "A" are the same key, the second shifted. */
static int find_key(struct xkb_keymap *keymap, xkb_keysym_t sym, struct key *found)
{
    for (int level = 0; level < 2; ++level) {
        for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code <= xkb_keymap_max_keycode(keymap); ++code) {
            const xkb_keysym_t *syms;
            int count = xkb_keymap_key_get_syms_by_level(keymap, code, 0, level, &syms);
            for (int i = 0; i < count; ++i) {
                if (syms[i] == sym) {
                    found->code = code;
                    found->shifted = level;
                    return 1;
                }
            }
        }
    }
    return 0;
}

static xkb_keysym_t keysym_of(const char *name)
{
    if (strcmp(name, "ctrl") == 0)
        return XKB_KEY_Control_L;
    if (strcmp(name, "shift") == 0)
        return XKB_KEY_Shift_L;
    if (strcmp(name, "alt") == 0)
        return XKB_KEY_Alt_L;
    if (strcmp(name, "super") == 0)
        return XKB_KEY_Super_L;
    xkb_keysym_t sym = xkb_keysym_from_name(name, XKB_KEYSYM_NO_FLAGS);
    if (sym == XKB_KEY_NoSymbol)
        sym = xkb_keysym_from_name(name, XKB_KEYSYM_CASE_INSENSITIVE);
    return sym;
}

/* The keyboard's own modifier state: sway passes a virtual keyboard's
 * modifiers on only as the keyboard states them, not from its keys. */
static struct xkb_state *state;

static void send_key(struct zwp_virtual_keyboard_v1 *keyboard, xkb_keycode_t code, int pressed)
{
    /* The protocol speaks in evdev codes, xkb's are eight higher. */
    zwp_virtual_keyboard_v1_key(keyboard, now_ms(), code - 8,
                                pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    if (xkb_state_update_key(state, code, pressed ? XKB_KEY_DOWN : XKB_KEY_UP) & XKB_STATE_MODS_EFFECTIVE)
        zwp_virtual_keyboard_v1_modifiers(keyboard, xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
                                          xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
                                          xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED),
                                          xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE));
}

/* Presses the combo's keys in order and releases them in reverse. */
static int press_combo(struct zwp_virtual_keyboard_v1 *keyboard, struct xkb_keymap *keymap, char *combo)
{
    struct key keys[8];
    int count = 0;
    for (char *part = strtok(combo, "+"); part; part = strtok(NULL, "+")) {
        xkb_keysym_t sym = keysym_of(part);
        if (sym == XKB_KEY_NoSymbol || count == 7 || !find_key(keymap, sym, &keys[count]))
            return 0;
        ++count;
    }
    if (count == 0)
        return 0;
    struct key shift;
    int add_shift = keys[count - 1].shifted && find_key(keymap, XKB_KEY_Shift_L, &shift);
    if (add_shift) {
        keys[count] = keys[count - 1];
        keys[count - 1] = shift;
        ++count;
    }
    for (int i = 0; i < count; ++i)
        send_key(keyboard, keys[i].code, 1);
    for (int i = count - 1; i >= 0; --i)
        send_key(keyboard, keys[i].code, 0);
    return 1;
}

static void move_to(struct zwlr_virtual_pointer_v1 *pointer, unsigned x, unsigned y, unsigned width, unsigned height)
{
    zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), x, y, width, height);
    zwlr_virtual_pointer_v1_frame(pointer);
}

static void click(struct zwlr_virtual_pointer_v1 *pointer)
{
    zwlr_virtual_pointer_v1_button(pointer, now_ms(), BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
    zwlr_virtual_pointer_v1_frame(pointer);
    zwlr_virtual_pointer_v1_button(pointer, now_ms(), BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(pointer);
}

static int upload_keymap(struct zwp_virtual_keyboard_v1 *keyboard, struct xkb_keymap *keymap)
{
    char *text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    if (!text)
        return 0;
    size_t size = strlen(text) + 1;
    int fd = memfd_create("wlinput-keymap", MFD_CLOEXEC);
    int written = fd >= 0 && write(fd, text, size) == (ssize_t)size;
    free(text);
    if (!written)
        return 0;
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, (uint32_t)size);
    close(fd);
    return 1;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: wlinput WIDTH HEIGHT\n");
        return 2;
    }
    unsigned width = (unsigned)atoi(argv[1]), height = (unsigned)atoi(argv[2]);
    struct wl_display *display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "wlinput: no Wayland display\n");
        return 1;
    }
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (!seat || !keyboard_manager || !pointer_manager) {
        fprintf(stderr, "wlinput: the compositor offers no seat, virtual keyboard or virtual pointer\n");
        return 1;
    }

    /* The same US layout a test writes its keys for, whatever the machine's. */
    struct xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    struct xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
    struct xkb_keymap *keymap = context ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS)
                                        : NULL;
    if (!keymap) {
        fprintf(stderr, "wlinput: no US keymap\n");
        return 1;
    }
    state = xkb_state_new(keymap);
    struct zwp_virtual_keyboard_v1 *keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(
        keyboard_manager, seat);
    struct zwlr_virtual_pointer_v1 *pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointer_manager,
                                                                                                     seat);
    if (!upload_keymap(keyboard, keymap) || wl_display_roundtrip(display) < 0) {
        fprintf(stderr, "wlinput: the keymap was not taken\n");
        return 1;
    }
    printf("ready\n");
    fflush(stdout);

    char line[4096];
    while (fgets(line, sizeof line, stdin)) {
        line[strcspn(line, "\r\n")] = '\0';
        char *rest = NULL;
        char *command = strtok_r(line, " ", &rest);
        int done = 0;
        if (!command) {
            continue;
        } else if (strcmp(command, "key") == 0) {
            done = 1;
            for (char *combo = strtok_r(NULL, " ", &rest); combo && done; combo = strtok_r(NULL, " ", &rest))
                done = press_combo(keyboard, keymap, combo);
        } else if (strcmp(command, "move") == 0 || strcmp(command, "click") == 0) {
            unsigned x, y;
            if (rest && sscanf(rest, "%u %u", &x, &y) == 2 && x < width && y < height) {
                move_to(pointer, x, y, width, height);
                if (strcmp(command, "click") == 0)
                    click(pointer);
                done = 1;
            }
        }
        if (wl_display_roundtrip(display) < 0) {
            printf("error: the connection broke\n");
            fflush(stdout);
            return 1;
        }
        printf(done ? "ok\n" : "error: cannot act on this line\n");
        fflush(stdout);
    }
    zwp_virtual_keyboard_v1_destroy(keyboard);
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
