/*
 * Holds the one registered presenter as a plain pointer that it does not own.
 */
#include "account/ExternalAuthPresenter.h"

namespace {

ExternalAuthPresenter* registered = nullptr;

} // namespace

ExternalAuthPresenter::~ExternalAuthPresenter()
{
    // A presenter that was replaced must not clear its successor's registration.
    if (registered == this)
        registered = nullptr;
}

ExternalAuthPresenter* ExternalAuthPresenter::current()
{
    return registered;
}

void ExternalAuthPresenter::setCurrent(ExternalAuthPresenter* presenter)
{
    registered = presenter;
}
