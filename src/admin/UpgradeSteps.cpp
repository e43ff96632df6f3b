#include "UpgradeStep.h"

#include "HistoryUpgrade.h"

std::vector<std::unique_ptr<UpgradeStep>> upgradeSteps()
{
    std::vector<std::unique_ptr<UpgradeStep>> steps;
    steps.push_back(std::make_unique<HistoryUpgrade>());
    return steps;
}
