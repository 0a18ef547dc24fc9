#include "blotter/desk/AccountDesk.h"

#include "blotter/desk/DeskSend.h"

#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include <algorithm>
#include <utility>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.desk.AccountDesk");
    return l;
}

const QString kTitle = QStringLiteral("Posiciones de custodia");
const QString kHeader = QStringLiteral("La corrección no se envió");

}  // namespace

AccountDesk::AccountDesk(const OutGate& gate) : gate_(gate) {}

namespace {

bool sameName(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

AccountDesk::CustodyReply AccountDesk::correctCustody(const CustodyCorrection& form) {
    CustodyReply out;
    if (!form.field || !form.editable) {
        out.reply = DeskReply::refused({}, {});
        return out;
    }
    const auto refuse = [&](const QString& text) {
        out.reply = DeskReply::refused(kTitle, text, kHeader);
        return out;
    };
    std::string instrument = form.instrument;
    if (*form.field == CustodyRows::Field::Instrument) {
        // A holding is of an instrument the market lists, under the list's own spelling.
        if (form.instruments.empty())
            return refuse(QStringLiteral("La lista de instrumentos del mercado aún no llega: no se puede renombrar."));
        const auto listed = std::find_if(form.instruments.begin(), form.instruments.end(),
                                         [&](const std::string& s) { return sameName(s, instrument); });
        if (listed == form.instruments.end())
            return refuse(QStringLiteral("%1 no está en la lista de instrumentos del mercado.")
                              .arg(QString::fromStdString(instrument)));
        instrument = *listed;
    } else if (form.number < 0 && *form.field != CustodyRows::Field::PriceVariation) {
        // Only the price variation goes below zero; a holding, price or amount does not.
        return refuse(QStringLiteral("El valor no puede ser negativo: %1.")
                          .arg(QString::fromStdString(CustodyRows::editText(form.number))));
    }
    out.corrected = *form.field == CustodyRows::Field::Instrument
                        ? CustodyRows::corrected(form.row, instrument)
                        : CustodyRows::corrected(form.row, *form.field, form.number);
    if (MessageUtils::equals(out.corrected, form.row)) {
        // Nothing changes: nothing to ask or send.
        out.reply = DeskReply::declined();
        return out;
    }
    // Checked again once the user answered: a snapshot may arrive while the question is open.
    const auto keptBack = [&]() -> std::optional<DeskReply> {
        if (!form.shown || !CustodyRows::indexOf(*form.shown, form.row)) {
            // A snapshot replaced the row while it was being edited: the correction was made on
            // figures that are no longer shown.
            BLOG_WARN(log(), "Corrección descartada: {} cambió mientras se editaba", CustodyRows::logKey(form.row));
            return DeskReply::refused(kTitle,
                                      QStringLiteral("La posición se actualizó mientras se editaba. Revise los "
                                                     "valores nuevos y corrija otra vez si hace falta."),
                                      kHeader);
        }
        if (*form.field == CustodyRows::Field::Instrument)
            for (const auto& other : *form.shown)
                if (other.account() == form.row.account() && other.instrument() != form.row.instrument() &&
                    sameName(other.instrument(), instrument))
                    // Two rows of one account and instrument would be one holding shown twice.
                    return DeskReply::refused(kTitle,
                                              QStringLiteral("La cuenta %1 ya tiene una posición en %2.")
                                                  .arg(QString::fromStdString(form.row.account()),
                                                       QString::fromStdString(other.instrument())),
                                              kHeader);
        return std::nullopt;
    };
    const auto linkGone = [&] {
        BLOG_ERROR(log(), "Corrección no enviada, la posición queda como estaba: {}",
                   CustodyRows::logKey(out.corrected));
        out.reply = DeskReply::notSent(kTitle, QString::fromUtf8(kLinkDropped), kHeader);
        return out;
    };
    if (auto reply = keptBack()) {
        out.reply = std::move(*reply);
        return out;
    }
    if (form.confirm) {
        if (!form.confirm(out.corrected)) {
            out.reply = DeskReply::declined();
            return out;
        }
        // The link may have dropped while the question was open: that, not the rows it took.
        if (!gate_.linkRefusal().isEmpty())
            return linkGone();
        if (auto reply = keptBack()) {
            out.reply = std::move(*reply);
            return out;
        }
    }
    if (desk::send(gate_, out.corrected, "custodia")) {
        out.reply = DeskReply::ok();
        return out;
    }
    return linkGone();
}
