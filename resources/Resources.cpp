/*
 * Registers the compiled pictures once, however often it is called.
 */
#include "resources/Resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be expanded outside any namespace, hence this global helper.
static void initQuelvoraResources()
{
    Q_INIT_RESOURCE(quelvora);
}

namespace qv {

void initResources()
{
    static const bool done = (initQuelvoraResources(), true);
    Q_UNUSED(done);
}

} // namespace qv
