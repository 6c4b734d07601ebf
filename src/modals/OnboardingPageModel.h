#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class UserDefaults;

// The first-run card's pages and where the user is among them. A new model for every showing
// starts on the first page; Back and Next move by one within the pages, and "Get Started" on the
// last page records that the card was seen before it asks to be closed. Main thread only.
class OnboardingPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList steps READ steps CONSTANT FINAL)
    Q_PROPERTY(int count READ count CONSTANT FINAL)
    Q_PROPERTY(int page READ page NOTIFY pageChanged FINAL)
    Q_PROPERTY(QString icon READ icon NOTIFY pageChanged FINAL)
    Q_PROPERTY(QString title READ title NOTIFY pageChanged FINAL)
    Q_PROPERTY(QString body READ body NOTIFY pageChanged FINAL)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY pageChanged FINAL)
    Q_PROPERTY(bool isLastPage READ isLastPage NOTIFY pageChanged FINAL)
    // "Next", or "Get Started" on the last page, and the width of its button.
    Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY pageChanged FINAL)
    Q_PROPERTY(int primaryWidth READ primaryWidth NOTIFY pageChanged FINAL)

public:
    struct Step
    {
        QString icon;
        QString title;
        QString body;
    };

    static constexpr const char* hasSeenOnboardingKey = "hasSeenOnboarding";

    // The application's pages, recording in the standard defaults.
    explicit OnboardingPageModel(QObject* parent = nullptr);
    OnboardingPageModel(QList<Step> steps, UserDefaults& defaults, QObject* parent = nullptr);

    static QList<Step> applicationSteps();

    QVariantList steps() const;
    int count() const { return int(m_steps.size()); }
    int page() const { return m_page; }
    QString icon() const { return m_steps.value(m_page).icon; }
    QString title() const { return m_steps.value(m_page).title; }
    QString body() const { return m_steps.value(m_page).body; }
    bool canGoBack() const { return m_page > 0; }
    bool isLastPage() const { return m_page == count() - 1; }
    QString primaryLabel() const;
    int primaryWidth() const { return isLastPage() ? 140 : 120; }

    Q_INVOKABLE void back();
    Q_INVOKABLE void next();
    // Next, or Get Started on the last page.
    Q_INVOKABLE void pressPrimary();
    // Writes the seen flag, also when it is already set, then emits finished.
    Q_INVOKABLE void getStarted();

signals:
    void pageChanged();
    // The card is done: whoever shows it takes it away now.
    void finished();

private:
    void setPage(int page);

    QList<Step> m_steps;
    UserDefaults& m_defaults;
    int m_page = 0;
};
