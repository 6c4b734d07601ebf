#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class ModalPresenter;

// The first-run card's pages and where the user is among them. A new model for every showing
// starts on the first page; Back and Next move by one within the pages, and "Get Started" on the
// last page has the presenter record that the card was seen and close it. Main thread only.
class OnboardingPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Whose onboarding card this is.
    Q_PROPERTY(ModalPresenter* presenter READ presenter WRITE setPresenter NOTIFY presenterChanged FINAL)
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

    // The application's pages.
    explicit OnboardingPageModel(QObject* parent = nullptr);
    OnboardingPageModel(QList<Step> steps, ModalPresenter* presenter, QObject* parent = nullptr);

    static QList<Step> applicationSteps();

    ModalPresenter* presenter() const { return m_presenter; }
    void setPresenter(ModalPresenter* presenter);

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
    // Has the presenter write the seen flag, also when it is already set, and then close the card.
    Q_INVOKABLE void getStarted();

signals:
    void presenterChanged();
    void pageChanged();

private:
    void setPage(int page);

    QList<Step> m_steps;
    QPointer<ModalPresenter> m_presenter;
    int m_page = 0;
};
