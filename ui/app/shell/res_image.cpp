#include "shell/res_image.h"

// The resource volume's reader is linked in when its library exists; a build
// without it draws no icons.
#if defined(QUVAR_HAVE_RES)
#include "res/res.h"
QImage res_image(const char* relative_path) { return res_load_image(res_path(relative_path)); }
#else
QImage res_image(const char*) { return QImage(); }
#endif
