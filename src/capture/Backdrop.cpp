#include "capture/Backdrop.h"

BackdropPlan PlanBackdrop(const std::vector<WindowId>&, const Rect& united, const Rect&,
                          const Rect&)
{
    BackdropPlan plan;
    plan.capture = united;
    return plan;
}

std::optional<QRegion> MakeBackdropRegion(const BackdropPlan&, const std::vector<WindowId>&)
{
    return std::nullopt; // no backdrop is ever shown, so there is nothing to shape
}
