/*
 * Builds a fresh list of the upgrade steps for each caller, who owns them; the order of the
 * push_back calls is the order of work.
 */
#include "UpgradeStep.h"

#include "ChangeNoticeUpgrade.h"
#include "HistoryUpgrade.h"
#include "StableKeyUpgrade.h"

std::vector<std::unique_ptr<UpgradeStep>> upgradeSteps()
{
    std::vector<std::unique_ptr<UpgradeStep>> steps;
    steps.push_back(std::make_unique<StableKeyUpgrade>());
    steps.push_back(std::make_unique<HistoryUpgrade>());
    steps.push_back(std::make_unique<ChangeNoticeUpgrade>());
    return steps;
}
