/* The tracker library's list of module formats for the DOS program: S3M alone, the only format
   the presentation plays (the library's own list names every loader of a full build). */
#include <stddef.h>

#include "format.h"

extern const struct format_loader libxmp_loader_s3m;

const struct format_loader *const format_loaders[] = {&libxmp_loader_s3m, NULL};

static const char *const format_names[] = {"Scream Tracker 3", NULL};

const char *const *format_list(void) { return format_names; }
