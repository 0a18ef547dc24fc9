#include "blotter/desk/AccountDesk.h"

#include "blotter/desk/DeskSend.h"

#include "module/protocolbuff/utils/LogConfig.h"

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

AccountDesk::CustodyReply AccountDesk::correctCustody(const CustodyCorrection& form) {
    CustodyReply out;
    if (!form.field || !form.editable) {
        out.reply = DeskReply::refused({}, {});
        return out;
    }
    out.corrected = *form.field == CustodyRows::Field::Instrument
                        ? CustodyRows::corrected(form.row, form.instrument)
                        : CustodyRows::corrected(form.row, *form.field, form.number);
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
        if (*form.field == CustodyRows::Field::Instrument && form.instrument != form.row.instrument())
            for (const auto& other : *form.shown)
                if (other.account() == form.row.account() && other.instrument() == form.instrument)
                    // Two rows of one account and instrument would be one holding shown twice.
                    return DeskReply::refused(
                        kTitle,
                        QStringLiteral("La cuenta %1 ya tiene una posición en %2.")
                            .arg(QString::fromStdString(form.row.account()), QString::fromStdString(form.instrument)),
                        kHeader);
        return std::nullopt;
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
        if (auto reply = keptBack()) {
            out.reply = std::move(*reply);
            return out;
        }
    }
    if (desk::send(gate_, out.corrected, log(), "custodia")) {
        out.reply = DeskReply::ok();
        return out;
    }
    BLOG_ERROR(log(), "Corrección no enviada, la posición queda como estaba: {}", CustodyRows::logKey(out.corrected));
    out.reply = DeskReply::notSent(
        kTitle, QStringLiteral("No hay conexión con el servidor. La posición queda como estaba."), kHeader);
    return out;
}
