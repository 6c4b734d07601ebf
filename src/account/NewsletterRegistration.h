#pragma once

#include <QCoroTask>

// Registers the signed-in user for the newsletter (the cloud function "tavroMailchimp").
class NewsletterRegistration
{
public:
    virtual ~NewsletterRegistration() = default;

    // Throws the cloud call's error.
    virtual QCoro::Task<void> registerMailchimp() = 0;
};
