#!/usr/bin/env python3
"""A second X client that will not let go of the clipboard.

    clipboard_holder.py TEXT

Takes the CLIPBOARD selection, serves TEXT to whoever asks, and takes the
selection back every millisecond, as a clipboard tool that insists on its
own content would. Another client's request to take it over is refused by
the server whenever its timestamp is older than the holder's last take, which
for an input event's timestamp it nearly always is. Prints "holding" once it
holds the selection, and runs until it is terminated.
"""

import ctypes
import ctypes.util
import select
import sys

CURRENT_TIME = 0
XA_ATOM, XA_STRING = 4, 31
SELECTION_REQUEST, SELECTION_NOTIFY = 30, 31
PROP_MODE_REPLACE = 0


class SelectionRequest(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("owner", ctypes.c_ulong), ("requestor", ctypes.c_ulong),
                ("selection", ctypes.c_ulong), ("target", ctypes.c_ulong), ("property", ctypes.c_ulong),
                ("time", ctypes.c_ulong)]


class SelectionNotify(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("requestor", ctypes.c_ulong), ("selection", ctypes.c_ulong),
                ("target", ctypes.c_ulong), ("property", ctypes.c_ulong), ("time", ctypes.c_ulong)]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("request", SelectionRequest), ("pad", ctypes.c_long * 24)]


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    text = sys.argv[1].encode()
    try:
        x = ctypes.cdll.LoadLibrary("libX11.so.6")
    except OSError:
        x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XCreateSimpleWindow.restype = ctypes.c_ulong
    x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + [ctypes.c_uint] * 3 \
        + [ctypes.c_ulong] * 2
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
    x.XGetSelectionOwner.restype = ctypes.c_ulong
    x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                  ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x.XPending.argtypes = [ctypes.c_void_p]
    x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XConnectionNumber.argtypes = [ctypes.c_void_p]

    display = x.XOpenDisplay(None)
    if not display:
        print("no display", file=sys.stderr)
        return 1
    window = x.XCreateSimpleWindow(display, x.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
    clipboard = x.XInternAtom(display, b"CLIPBOARD", 0)
    utf8 = x.XInternAtom(display, b"UTF8_STRING", 0)
    targets = x.XInternAtom(display, b"TARGETS", 0)
    offered = (ctypes.c_ulong * 3)(targets, utf8, XA_STRING)
    x.XSetSelectionOwner(display, clipboard, window, CURRENT_TIME)
    if x.XGetSelectionOwner(display, clipboard) != window:
        print("could not take the clipboard", file=sys.stderr)
        return 1
    print("holding", flush=True)
    connection = x.XConnectionNumber(display)
    event = Event()
    while True:
        while x.XPending(display):
            x.XNextEvent(display, ctypes.byref(event))
            if event.type != SELECTION_REQUEST:
                continue
            request = event.request
            reply = SelectionNotify(type=SELECTION_NOTIFY, send_event=1, display=display,
                                    requestor=request.requestor, selection=request.selection,
                                    target=request.target, property=request.property or request.target,
                                    time=request.time)
            if request.target == targets:
                x.XChangeProperty(display, request.requestor, reply.property, XA_ATOM, 32, PROP_MODE_REPLACE,
                                  offered, len(offered))
            elif request.target in (utf8, XA_STRING):
                x.XChangeProperty(display, request.requestor, reply.property, request.target, 8,
                                  PROP_MODE_REPLACE, text, len(text))
            else:
                reply.property = 0
            x.XSendEvent(display, request.requestor, 0, 0, ctypes.byref(reply))
        x.XSetSelectionOwner(display, clipboard, window, CURRENT_TIME)
        x.XFlush(display)
        select.select([connection], [], [], 0.001)


if __name__ == "__main__":
    sys.exit(main())
