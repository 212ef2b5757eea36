#!/usr/bin/env python3
"""A test subscriber: prints every message of a topic filter as one line, TOPIC TAB PAYLOAD.

Keeps a persistent session (clean session off, QoS 1) and reconnects at once when the broker
goes away, so that a restarted broker with persistence hands it what it queued meanwhile.
Prints "subscribed" on stderr whenever its subscription is granted.
Usage: subscriber.py PORT FILTER CLIENT_ID
"""
import sys

import paho.mqtt.client as mqtt


def main():
    port, topic_filter, client_id = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    client = mqtt.Client(client_id=client_id, clean_session=False, protocol=mqtt.MQTTv311)
    client.reconnect_delay_set(min_delay=1, max_delay=1)

    def on_connect(c, _userdata, _flags, rc):
        if rc == 0:
            c.subscribe(topic_filter, qos=1)

    def on_subscribe(*_args):
        print("subscribed", file=sys.stderr, flush=True)

    def on_message(_c, _userdata, message):
        sys.stdout.write(message.topic + "\t" + message.payload.decode("utf-8", "replace") + "\n")
        sys.stdout.flush()

    client.on_connect = on_connect
    client.on_subscribe = on_subscribe
    client.on_message = on_message
    while True:
        try:
            client.connect("127.0.0.1", port, keepalive=10)
            break
        except OSError:
            import time
            time.sleep(0.1)
    client.loop_forever(retry_first_connection=True)


if __name__ == "__main__":
    main()
