#include "ui/resources.h"

#include <QtGlobal>

static void initAssets()
{
    Q_INIT_RESOURCE(assets);
}

namespace orvel {

void initResources()
{
    static const bool done = [] {
        initAssets();
        return true;
    }();
    Q_UNUSED(done);
}

} // namespace orvel
