// The MPU5 radio's websocket replies on fuzzed input, as the driver's connected state
// takes them: the periodic poll and a settings request each read one reply. Nothing
// may escape as an exception (on the driver's thread it would end the program), and
// the telemetry told from a poll holds only whole numbers.

#include "FuzzDriver.h"

#include <QCoreApplication>

#include "connection_manager/logging.h"
#include "ps_mpu5/states.h"
#include "utility/json_utils.h"

namespace {

// A radio that answers every request with the input.
class ReplyingWebsocket : public net::Websocket {
public:
    bool is_connected() const override { return true; }
    void connect(const net::Endpoint&) override {}
    void write(const std::string&) override {}
    std::string read() override { return reply; }
    void close() override {}
    std::string reply;
};

class Context : public ps_mpu5::PsMpu5Context {
public:
    void report_status(const DriverStatusEnum&) override {}
    void report_telemetry(const std::string& text) override { telemetry = text; }
    net::Websocket& websocket() override { return socket; }
    const net::Websocket& websocket() const override { return socket; }
    ReplyingWebsocket socket;
    std::string telemetry;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Every log line is made (the masking of replies in them included) and dropped.
    utility::logging::register_logger([](const std::string&) {}, [] {});
    utility::logging::set_log_level(utility::logging::LogLevel::trace);

    Fuzz::Target target;
    target.name = QStringLiteral("Mpu5Replies");
    target.seeds = {
        R"({"variables":{"radio1_frequency":{"value":"2472"},"radio1_bandwidth":{"value":"5"},)"
        R"("radio1_tx_power":{"value":"20"},"waverelay_neighbors_json":{"value":[{"snr":17},{"snr":3}]},)"
        R"("supply_battery_percent":{"value":"80"},"security_key":{"value":"k"},)"
        R"("security_mode":{"value":"CTR-AES-256+HMAC-SHA-256"}}})",
        R"({"variables":{"supply_battery_percent":{"value":"Unknown"},"waverelay_neighbors_json":{"value":[]}}})",
        R"({"variables":{}})",
    };
    target.dictionary = {
        "{", "}", "[", "]", ":", ",", "\"", "null", "true", "false", "0", "-1", "1e999", "2147483648", "\"x\"",
        "\"variables\"", "\"value\"", "\"error\"", "\"snr\"", "\"radio1_frequency\"", "\"radio1_bandwidth\"",
        "\"radio1_tx_power\"", "\"waverelay_neighbors_json\"", "\"supply_battery_percent\"", "\"security_key\"",
        "\"security_mode\"", "\"Unknown\"", "[{}]", "[[]]", "{\"value\":[]}",
    };
    target.run = [](const QByteArray& input) {
        if (Fuzz::jsonNesting(input) > Fuzz::kMaxJsonNesting) {
            return false;
        }
        Context context;
        context.socket.reply = input.toStdString();
        ps_mpu5::state::Connected connected(context);
        bool accepted = false;
        try {
            // The poll: a reply it takes is told as telemetry of whole numbers.
            const auto pollAction = connected.handle(ps_mpu5::event::Update{});
            accepted = std::holds_alternative<fsm::Nothing>(pollAction.options_);
            if (accepted && context.telemetry != "null") {
                Json::Value telemetry;
                if (!string_to_json(context.telemetry, &telemetry) || !telemetry.isObject()) {
                    qFatal("The poll told telemetry that is no object: %s", context.telemetry.c_str());
                }
                for (const auto& name : telemetry.getMemberNames()) {
                    if ((name != "SNR" && name != "battery") || !telemetry[name].isInt()) {
                        qFatal("The poll told %s", context.telemetry.c_str());
                    }
                }
            }
            // A driver's request reads the same reply.
            ps_mpu5::event::Request request(ps_mpu5::event::Request::Type::get,
                                            {ps_mpu5::Setting("channel"), ps_mpu5::Setting("tx_power")});
            connected.handle(request);
        } catch (const std::exception& e) {
            qFatal("A reply made the driver throw: %s", e.what());
        }
        return accepted;
    };
    return Fuzz::run(target);
}
