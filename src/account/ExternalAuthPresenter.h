#pragma once

// What a browser sign-in needs of the modal panel that carries the sign-in card: the panel steps
// aside while the browser is open and comes back when the sign-in ends. The modal presenter
// implements it and registers itself; the account layer only sees this interface.
class ExternalAuthPresenter
{
public:
    virtual ~ExternalAuthPresenter();

    // The application's presenter; null while there is none.
    static ExternalAuthPresenter* current();
    // A presenter registers itself when made; it is unregistered when destroyed.
    static void setCurrent(ExternalAuthPresenter* presenter);

    // While suspended, the presenter neither shows nor hides its panel.
    virtual void setSuspendedForExternalAuth(bool suspended) = 0;
    // Orders the panel out, if there is one.
    virtual void orderPanelOut() = 0;
    // Shows the panel again if a modal, onboarding or an alert still wants it, else hides it.
    virtual void syncPanelVisibility() = 0;
};
