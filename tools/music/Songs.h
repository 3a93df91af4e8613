// The two modules of the presentation, composed in code: quorvint.s3m, which carries Scenes 2 to
// 8, and dravok.s3m, the finale's loop.
#pragma once

#include "tools/s3m/S3mWriter.h"

namespace music {

s3m::Module MakeQuorvint();
s3m::Module MakeDravok();

}  // namespace music
