// The WinInet tests' HTTPS server, built into this program too: it serves the toasts' images.
#include "../../wincompat/wininet/HttpsServer.cpp"
