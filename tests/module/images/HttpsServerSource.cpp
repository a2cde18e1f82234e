// The WinInet tests' HTTPS server, built into this program too.
#include "../../wincompat/wininet/HttpsServer.cpp"
