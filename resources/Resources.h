#pragma once

namespace qv {

// Registers the compiled pictures (":/images/..."); a static library's resources are otherwise dropped at link time.
void initResources();

} // namespace qv
