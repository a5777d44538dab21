#pragma once

// What answers at a DISPLAY that Xlib could not open, or that broke the
// connection as the window system started, asked once more by us: a
// connection's first request without any authority, which an X server
// answers whatever it then decides, and the first bytes of its reply. Nothing
// of ours is sent to anything but the display's own socket or port.

namespace platform {

struct XServerAnswer {
  enum Kind {
    kUnknown,       // not reached, or it answered as an X server does
    kClosed,        // it took the connection and closed it without a word
    kNotX,          // it answered what is not the X protocol
    kBrokenReply,   // an acceptance too short to hold a server's setup
    kOtherVersion,  // an X server of another major version than 11
  } kind = kUnknown;
  int major = 0;  // for kOtherVersion
  int minor = 0;
};

// Asks the X server of `display` (":N", "unix:N", "host:N", with a screen or
// not), waiting at most `seconds` for each step.
XServerAnswer AskTheXServer(const char* display, int seconds = 2);

}  // namespace platform
