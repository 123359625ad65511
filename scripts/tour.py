#!/usr/bin/env python3
"""Prints the answers of `ulvo --headless` (JSON lines on stdin) as a readable
transcript, next to the commands that produced them (given as argument)."""
import json
import sys


def describe_page(page):
    if not page:
        return "nothing"
    text = page.get("class", "?")
    if page.get("title"):
        text += f' "{page["title"]}"'
    if page.get("url"):
        text += f" at {page['url']}"
    rows = page.get("list", {}).get("rows")
    if rows:
        text += f", {len(rows)} rows: " + "; ".join(r.get("text", "") for r in rows[:3])
    if page.get("star"):
        text += f", star {page['star']}"
    return text


def main(commands_path):
    commands = ["(launch)"] + [
        line.strip() for line in open(commands_path, encoding="utf-8")
        if line.strip() and not line.startswith("#")
    ]
    for command, line in zip(commands, sys.stdin):
        answer = json.loads(line)
        print(f"> {command}")
        if not answer.get("ok", True):
            print(f"  error: {answer.get('error')}")
            continue
        if "events" in answer:
            for event in answer["events"]:
                props = event.get("properties")
                print(f"  tracked {event['name']}" + (f" {json.dumps(props, ensure_ascii=False)}" if props else ""))
            continue
        if answer.get("quit"):
            print("  the app ended")
            continue
        print(f"  front: {describe_page(answer.get('front'))}")
        if answer.get("presented"):
            print(f"  over it: {describe_page(answer['presented'])}")
        if answer.get("menuOpen"):
            print("  the side menu is open")
        if answer.get("alert"):
            alert = answer["alert"]
            print(f"  alert: {alert['title']} - {alert['message']} {alert['buttons']}")
        if answer.get("favorites"):
            print("  favourites: " + ", ".join(f["title"] for f in answer["favorites"]))
        if command == "(launch)":
            print("  adapters: " + ", ".join(answer.get("adapters", [])))


if __name__ == "__main__":
    main(sys.argv[1])
