#!/usr/bin/env python3
"""A test requester over MQTT 5: sends each request with a response topic and correlation data
and prints each answer as one JSON line {"correlation": ..., "topic": ..., "payload": ...}.

Usage: requester.py PORT REQUESTS_JSON, where REQUESTS_JSON is a list of
{"topic": ..., "payload": ..., "correlation": ...} (payload sent as given, a string).
Requests go out one at a time; an answer that takes longer than 10 s is printed as null.
"""
import json
import sys
import threading

import paho.mqtt.client as mqtt
from paho.mqtt.packettypes import PacketTypes
from paho.mqtt.properties import Properties

RESPONSE_TOPIC = "test/responses"


def main():
    port, requests = int(sys.argv[1]), json.loads(sys.argv[2])
    client = mqtt.Client(client_id="requester", protocol=mqtt.MQTTv5)
    answered = threading.Event()
    subscribed = threading.Event()
    answers = []

    def on_message(_c, _u, message):
        correlation = getattr(message.properties, "CorrelationData", b"")
        answers.append({"correlation": correlation.decode("utf-8", "replace"),
                        "topic": message.topic,
                        "payload": message.payload.decode("utf-8", "replace")})
        answered.set()

    client.on_message = on_message
    client.on_subscribe = lambda *_args: subscribed.set()
    client.connect("127.0.0.1", port)
    client.loop_start()
    client.subscribe(RESPONSE_TOPIC, qos=1)
    subscribed.wait(10)
    for request in requests:
        answered.clear()
        properties = Properties(PacketTypes.PUBLISH)
        properties.ResponseTopic = RESPONSE_TOPIC
        properties.CorrelationData = request["correlation"].encode()
        client.publish(request["topic"], request["payload"], qos=1, properties=properties)
        if answered.wait(10):
            print(json.dumps(answers[-1]), flush=True)
        else:
            print("null", flush=True)
    client.loop_stop()
    client.disconnect()


if __name__ == "__main__":
    main()
