/*
 * Supplies the default of no locator; it is defined here because destroying a unique_ptr needs the
 * complete ControlLocator, which the header only declares.
 */
#include "platform/WindowSystem.h"

#include "platform/ControlLocator.h"

std::unique_ptr<ControlLocator> WindowSystem::controlLocator()
{
    return nullptr;
}
