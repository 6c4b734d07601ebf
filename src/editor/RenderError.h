#pragma once

#include "platform/core/Error.h"

// The error pattern both renderers share: a failure with a text (FFmpeg's, or a fixed one),
// a source without video, a pipeline that cannot be set up, or a render its owner stopped.
class RenderError : public Error
{
public:
    enum class Kind { failed, noVideoTrack, cannotConfigure, stopped };

    Kind kind() const { return m_kind; }
    // The text of `failed`; empty for the other cases.
    const QString& detail() const { return m_detail; }

protected:
    RenderError(Kind kind, QString detail, const char* typeName);

private:
    Kind m_kind;
    QString m_detail;
};

// Gives each renderer's error type the three named cases.
template<typename Derived>
class RenderErrorCases : public RenderError
{
public:
    static Derived failed(QString detail) { return Derived(Kind::failed, std::move(detail)); }
    static Derived noVideoTrack() { return Derived(Kind::noVideoTrack, {}); }
    static Derived cannotConfigure() { return Derived(Kind::cannotConfigure, {}); }
    static Derived stopped() { return Derived(Kind::stopped, {}); }

protected:
    using RenderError::RenderError;
};

// What the shared render steps throw; each renderer turns it into its own error type.
struct RenderFailure
{
    RenderError::Kind kind;
    QString detail;

    static RenderFailure failed(QString detail) { return {RenderError::Kind::failed, std::move(detail)}; }
    static RenderFailure noVideoTrack() { return {RenderError::Kind::noVideoTrack, {}}; }
    static RenderFailure cannotConfigure() { return {RenderError::Kind::cannotConfigure, {}}; }
    static RenderFailure stopped() { return {RenderError::Kind::stopped, {}}; }
};
