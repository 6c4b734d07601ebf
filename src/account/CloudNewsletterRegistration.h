#pragma once

#include "account/CloudFunctions.h"
#include "account/NewsletterRegistration.h"

// The newsletter registration through the cloud function "tavroMailchimp".
class CloudNewsletterRegistration final : public NewsletterRegistration
{
public:
    QCoro::Task<void> registerMailchimp() override { co_await CloudFunctions::registerMailchimp(); }
};
