/*
 * Checks the values that views draw with: resolved fonts, text styles, button looks, colours, and
 * the images for shadows and symbols. Font resolution is tested twice, once against the bundled
 * faces through QFontInfo and once against a fake lookup that records each question, so both the
 * result and the order of the fallback steps are fixed. The image providers are called directly
 * with id strings, without a QML engine, and a malformed id must give a null image. The tests
 * share no state, so they can run singly or in any order.
 */
#include "theme/HeroCTAStyle.h"
#include "theme/FontRegistry.h"
#include "theme/ShadowImageProvider.h"
#include "theme/SymbolImageProvider.h"
#include "theme/ThemeColors.h"
#include "theme/VXJColor.h"
#include "theme/VXJFont.h"
#include "theme/VXJGradient.h"
#include "theme/VXJTextStyles.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QtTest>

namespace {

// The nine named weights. Walking all of them reaches every face name that the body and title
// tables can give for a named weight.
const QList<QFont::Weight> everyWeight{QFont::Thin, QFont::ExtraLight, QFont::Light, QFont::Normal, QFont::Medium,
                                       QFont::DemiBold, QFont::Bold, QFont::ExtraBold, QFont::Black};

// Faces and families the test says are installed; records what was asked.
class FakeFontLookup : public FontLookup
{
public:
    QStringList faces;
    QStringList families;
    // Mutable because the overridden lookups are const. Face and family questions go into one
    // list, so their relative order can be compared.
    mutable QStringList asked;

    std::optional<QFont> face(const QString& postScriptName) const override
    {
        asked << postScriptName;
        // The question is recorded before this return, so a miss shows up in asked just like a
        // hit.
        if (!faces.contains(postScriptName))
            return std::nullopt;
        // The prefix tells the two routes apart: a found face gives "Face Figtree-Light", while a
        // font built from the family name gives plain "Figtree".
        QFont font(QStringLiteral("Face ") + postScriptName);
        font.setWeight(QFont::Black); // what the face carries, whatever was asked
        return font;
    }
    bool hasFamily(const QString& family) const override
    {
        asked << family;
        return families.contains(family);
    }
};

} // namespace

// Design tokens: fonts with their fallback chain, text styles, button looks, shadows and symbols.
class TestDesignTokens : public QObject
{
    Q_OBJECT

private slots:
    // Nine weights in two tables give 18 names, and the set folds them to 11 because several
    // weights share a face. Adding or dropping a face in either table changes that count.
    void everyFaceTheTablesNameIsBundled()
    {
        QSet<QString> named;
        for (QFont::Weight weight : everyWeight)
            named << VXJFont::bodyPostScriptName(weight) << VXJFont::titlePostScriptName(weight);
        QCOMPARE(named.size(), 11);
        FontRegistry& registry = FontRegistry::shared();
        for (const QString& name : named) {
            // The check that follows leaves the test when the face is absent, so the optional is
            // dereferenced only when it holds a font.
            const std::optional<QFont> face = registry.face(name);
            QVERIFY2(face, qPrintable(name + QStringLiteral(" is not bundled")));
            // What Qt really draws with is that face: the family and the weight the name says.
            const QFontInfo drawn(*face);
            QCOMPARE(drawn.family(), name.startsWith(QLatin1String("DMSans")) ? VXJFont::bodyFamily : VXJFont::titleFamily);
            // Takes everything after the first hyphen: "Figtree-ExtraBold" gives "ExtraBold",
            // which must be the style name of the font really matched.
            const QString style = name.section(QLatin1Char('-'), 1);
            QCOMPARE(drawn.styleName(), style);
        }
    }

    void resolvedFontsUseTheBundledFaces_data()
    {
        QTest::addColumn<bool>("title");
        QTest::addColumn<int>("weight");
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("drawnStyle");
        // A weight without a face of its own borrows another: Thin titles draw with Light, and
        // ExtraLight body text draws with Regular.
        QTest::newRow("title thin draws the light face") << true << int(QFont::Thin) << "Figtree" << "Light";
        QTest::newRow("title heavy") << true << int(QFont::ExtraBold) << "Figtree" << "ExtraBold";
        QTest::newRow("body semibold") << false << int(QFont::DemiBold) << "DM Sans" << "SemiBold";
        QTest::newRow("body ultra-light draws regular") << false << int(QFont::ExtraLight) << "DM Sans" << "Regular";
    }

    void resolvedFontsUseTheBundledFaces()
    {
        QFETCH(bool, title);
        QFETCH(int, weight);
        QFETCH(QString, family);
        QFETCH(QString, drawnStyle);
        // No lookup is passed here, unlike in fallbackChain(), so this goes through the default
        // one.
        const QFont font = title ? VXJFont::title(20, QFont::Weight(weight)) : VXJFont::body(20, QFont::Weight(weight));
        // QFont only holds the request. QFontInfo reports the font that was matched, so a silent
        // substitution by the system shows up here.
        const QFontInfo drawn(font);
        QCOMPARE(drawn.family(), family);
        QCOMPARE(drawn.styleName(), drawnStyle);
        QCOMPARE(drawn.pixelSize(), 20);
    }

    void fallbackChain_data()
    {
        QTest::addColumn<bool>("title");
        QTest::addColumn<int>("weight");
        QTest::addColumn<QStringList>("faces");
        QTest::addColumn<QStringList>("families");
        QTest::addColumn<QString>("expectedFamily"); // empty: the system font
        QTest::addColumn<int>("expectedWeight");
        // The exact questions in order. A list that ends early proves that the chain stopped at
        // the first hit.
        QTest::addColumn<QStringList>("asked");

        // Thin asks for Figtree-Light and finds it, so the family is never asked about. The
        // expected Black is the fake face's own weight: the chain must not overwrite it with the
        // requested Thin.
        QTest::newRow("face") << true << int(QFont::Thin) << QStringList{"Figtree-Light"} << QStringList{"Figtree"}
                              << "Face Figtree-Light" << int(QFont::Black) << QStringList{"Figtree-Light"};
        // With the face missing, the family is asked next. The font is then built by family name
        // and has to carry the requested Medium itself.
        QTest::newRow("family only") << true << int(QFont::Medium) << QStringList{} << QStringList{"Figtree"}
                                     << "Figtree" << int(QFont::Medium) << QStringList{"Figtree-Medium", "Figtree"};
        QTest::newRow("neither") << false << int(QFont::Bold) << QStringList{} << QStringList{} << QString()
                                 << int(QFont::Bold) << QStringList{"DMSans-Bold", "DM Sans"};
        // Body text must not borrow the title family, even when that is the only one installed. It
        // goes on to the system font and keeps the requested weight.
        QTest::newRow("other family's face only") << false << int(QFont::Medium) << QStringList{"Figtree-Medium"}
                                                  << QStringList{"Figtree"} << QString() << int(QFont::Medium)
                                                  << QStringList{"DMSans-Medium", "DM Sans"};
        // ExtraLight has no body face, so the regular one is asked for straight away, with no
        // earlier question for an extra-light name.
        QTest::newRow("unnamed weight: regular face") << false << int(QFont::ExtraLight) << QStringList{"DMSans-Regular"}
                                                      << QStringList{} << "Face DMSans-Regular" << int(QFont::Black)
                                                      << QStringList{"DMSans-Regular"};
    }

    void fallbackChain()
    {
        QFETCH(bool, title);
        QFETCH(int, weight);
        QFETCH(QStringList, faces);
        QFETCH(QStringList, families);
        QFETCH(QString, expectedFamily);
        QFETCH(int, expectedWeight);
        QFETCH(QStringList, asked);

        FakeFontLookup lookup;
        lookup.faces = faces;
        lookup.families = families;
        const QFont font = title ? VXJFont::title(13, QFont::Weight(weight), lookup)
                                 : VXJFont::body(13, QFont::Weight(weight), lookup);
        // Read at run time because the system font differs between machines.
        const QString systemFamily = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        QCOMPARE(font.family(), expectedFamily.isEmpty() ? systemFamily : expectedFamily);
        QCOMPARE(int(font.weight()), expectedWeight);
        QCOMPARE(font.pixelSize(), 13);
        QCOMPARE(lookup.asked, asked);
    }

    void textStyles_data()
    {
        QTest::addColumn<TextStyle>("style");
        QTest::addColumn<bool>("upperCase");
        // In pixels, not as a share of the size: h2's 1.76 at size 22 is 0.08 of it. The check
        // allows 1/64 because 1.54, for one, is 98.56 sixty-fourths and cannot be stored exactly.
        QTest::addColumn<qreal>("tracking");
        QTest::addColumn<int>("size");
        QTest::addColumn<QColor>("color");
        // Streamed values must have exactly the column's type, hence 10.0 rather than 10 for a
        // qreal and QColor(Qt::white) rather than the bare enum value.
        QTest::newRow("wordmark 20") << VXJTextStyles::wordmark(20) << true << 10.0 << 20 << VXJColor::text();
        QTest::newRow("eyebrow") << VXJTextStyles::eyebrow() << true << 1.54 << 11 << VXJColor::muted3();
        QTest::newRow("h2") << VXJTextStyles::h2() << true << 1.76 << 22 << VXJColor::textStrong();
        QTest::newRow("h2Card") << VXJTextStyles::h2Card() << true << 1.44 << 18 << VXJColor::textStrong();
        QTest::newRow("cta keeps case") << VXJTextStyles::cta() << false << 0.48 << 12 << VXJColor::text();
        QTest::newRow("buttonPrimary") << VXJTextStyles::buttonPrimary(40) << true << 0.78 << 13 << QColor(Qt::white);
        QTest::newRow("badge") << VXJTextStyles::badge(VXJColor::pink()) << true << 1.0 << 10 << QColor(Qt::white);
        // look() returns a TextStyle like the other styles, so the hero buttons pass through the
        // same checks.
        QTest::newRow("hero pro") << HeroCTAStyle::look(HeroCTAStyle::Kind::pro) << true << 0.78 << 13 << QColor(Qt::white);
        QTest::newRow("hero ghost") << HeroCTAStyle::look(HeroCTAStyle::Kind::ghost) << true << 0.78 << 13 << VXJColor::text();
    }

    void textStyles()
    {
        QFETCH(TextStyle, style);
        QFETCH(bool, upperCase);
        QFETCH(qreal, tracking);
        QFETCH(int, size);
        QFETCH(QColor, color);
        QCOMPARE(style.upperCase(), upperCase);
        // Qt keeps letter spacing in 64ths of a pixel.
        QVERIFY2(qAbs(style.tracking() - tracking) <= 1.0 / 64, qPrintable(QString::number(style.tracking())));
        QCOMPARE(style.font.pixelSize(), size);
        QCOMPARE(style.color, color);
    }

    void buttonShapes()
    {
        const TextStyle pro = HeroCTAStyle::look(HeroCTAStyle::Kind::pro);
        QCOMPARE(pro.gradient, VXJGradient::brandFull());
        QCOMPARE(pro.fixedHeight, 44.0);
        QVERIFY(pro.capsule);
        QCOMPARE(pro.glow, VXJColor::glowSkyS());
        const TextStyle ghost = HeroCTAStyle::look(HeroCTAStyle::Kind::ghost);
        // The ghost look has no gradient and relies on a flat fill and a stroke instead. Its glow
        // is turned off by a radius of zero.
        QVERIFY(ghost.gradient.isEmpty());
        QCOMPARE(ghost.fill, VXJColor::bgPanel());
        QCOMPARE(ghost.stroke, VXJColor::cardBorder());
        QCOMPARE(ghost.glowRadius, 0.0);
        QCOMPARE(VXJTextStyles::buttonPrimary(40).gradient, VXJGradient::brand());
    }

    void colours()
    {
        QCOMPARE(VXJColor::faint(), VXJColor::lineHi());
        // The two tokens have equal values but must stay separate objects, so both accessors have
        // to return references and neither may hand out the other's colour.
        QVERIFY(&VXJColor::faint() != &VXJColor::lineHi());
        // The alpha is taken from the token itself, so this pins only red, green and blue. Both
        // sides go through toRgb() because QColor's comparison also looks at how a colour is
        // stored.
        QCOMPARE(VXJColor::glowViolet().toRgb(), QColor::fromRgbF(168 / 255.f, 85 / 255.f, 247 / 255.f, VXJColor::glowViolet().alphaF()).toRgb());
        QCOMPARE(ThemeColors::tavroSurface(), QColor(26, 29, 35, 255));
        // rgb() leaves the alpha out, so the two must agree in red, green and blue only.
        QCOMPARE(ThemeColors::tavroSurface().rgb(), VXJColor::bg().rgb());
        // A view draws any gradient with three stops: the middle of two colours is their mix.
        const QColor middle = VXJGradient::brand().colorAt(0.5);
        QVERIFY(qAbs(middle.red() - 91) <= 1 && middle.green() == 152 && qAbs(middle.blue() - 242) <= 1);
        // Unlike brand(), whose middle is a mix, brandFull() passes through violet itself at the
        // halfway point.
        QCOMPARE(VXJGradient::brandFull().colorAt(0.5), VXJColor::violet());
        QCOMPARE(VXJGradient::brandFull().colorAt(1), VXJColor::pink());
    }

    void shadowsAreNinePatches()
    {
        const QImage image = ShadowImageProvider::shadow(22, 27, QColor(0, 0, 0, 143));
        const int spread = ShadowImageProvider::spread(27);
        const int border = ShadowImageProvider::ninePatchBorder(22, 27);
        // One border on each side and a single pixel between them, which is the part that can be
        // stretched to any length.
        QCOMPARE(image.size(), QSize(2 * border + 1, 2 * border + 1));
        // Faded to nothing at the outer edge, full in the middle, symmetric.
        QCOMPARE(qAlpha(image.pixel(0, image.height() / 2)), 0);
        // The blur may shift the middle a little: any alpha from 114 to 172 passes.
        QVERIFY(qAbs(qAlpha(image.pixel(image.width() / 2, image.height() / 2)) - 143) < 30);
        // Compares the pixel lying spread in from the left with its mirror image. The last column
        // is width - 1, hence the extra 1.
        QCOMPARE(image.pixel(spread, image.height() / 2), image.pixel(image.width() - 1 - spread, image.height() / 2));

        ShadowImageProvider provider;
        QSize size;
        // The id holds corner radius, blur radius and colour as alpha, red, green, blue in hex. 8f
        // is 143, so this asks for the same shadow as the direct call above and must have its
        // size.
        QVERIFY(!provider.requestImage(QStringLiteral("22/27/8f000000"), &size, {}).isNull());
        QCOMPARE(size, image.size());
        QVERIFY(provider.requestImage(QStringLiteral("22/huge/zz"), &size, {}).isNull());
        // A small shape takes an image of its own size, full in its middle too.
        const QImage exact = provider.requestImage(QStringLiteral("22/12/ff0ea5e9/120/44"), &size, {});
        // The last two id fields are the shape's width and height. The image adds the spread on
        // both sides of each, hence twice.
        QCOMPARE(exact.size(), QSize(120 + 2 * ShadowImageProvider::spread(12), 44 + 2 * ShadowImageProvider::spread(12)));
        QVERIFY(qAlpha(exact.pixel(exact.width() / 2, exact.height() / 2)) > 200);
        // A shape without width and a corner radius of 99999 are both refused with a null image,
        // although each field is a valid number.
        QVERIFY(provider.requestImage(QStringLiteral("22/12/ff0ea5e9/0/44"), &size, {}).isNull());
        QVERIFY(provider.requestImage(QStringLiteral("99999/27/8f000000"), &size, {}).isNull());
    }

    void everySymbolNameDraws()
    {
        for (const QString& name : SymbolImageProvider::symbolNames()) {
            const QImage image = SymbolImageProvider::render(name, QColor(167, 139, 250), 1.5, QSize(34, 34));
            QCOMPARE(image.size(), QSize(34, 34));
            int inked = 0;
            // Counts pixels that are mostly opaque and carry the requested red of 167. More than
            // 20 must do so, which catches a listed name that draws nothing or ignores the colour.
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    inked += qAlpha(image.pixel(x, y)) > 128 && qRed(image.pixel(x, y)) > 120 ? 1 : 0;
            QVERIFY2(inked > 20, qPrintable(name));
        }
        SymbolImageProvider provider;
        QSize size;
        const QImage glow = provider.requestImage(QStringLiteral("bell/7aa855f7/1.5/10"), &size, QSize(34, 34));
        // The fourth id field is a blur radius. The requested 34 by 34 stays the symbol's own
        // size, and the blur's room is added around it.
        QCOMPARE(glow.size(), QSize(34 + 2 * ShadowImageProvider::spread(10), 34 + 2 * ShadowImageProvider::spread(10)));
        QVERIFY(provider.requestImage(QStringLiteral("no.such.symbol/ffffffff/2"), &size, QSize(10, 10)).isNull());
    }
};

// Fonts need a GUI application object, so the guiless main would not do here.
QTEST_MAIN(TestDesignTokens)
#include "tst_DesignTokens.moc"
