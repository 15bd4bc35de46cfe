// The report page's table and drawings, from the data the page carries.
// Without this script the page still reads: its summary, and the first
// rows of the table as written.
"use strict";
(function () {
	const data = JSON.parse(document.getElementById("data").textContent);
	const DAY_NAMES = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];
	const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
	const MINUTE = 61; // a minute's seconds, a leap second among them
	const PAGE = 100;
	// A row holds a cell for each of the data's columns, in their order.
	const rows = data.rows;

	function two(n) {
		return (n < 10 ? "0" : "") + n;
	}
	function dateText(day) {
		return new Date(day * 86400000).toISOString().slice(0, 10);
	}
	function weekday(day) {
		return (((day + 4) % 7) + 7) % 7; // 1970-01-01 was a Thursday
	}
	function momentText(day, time) {
		const minutes = Math.floor(time / MINUTE);
		return DAY_NAMES[weekday(day)] + " " + dateText(day) + " " + two(Math.floor(minutes / 60)) + ":" +
			two(minutes % 60) + ":" + two(time % MINUTE);
	}
	function thousands(n) {
		return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ",");
	}
	function moment(day, time) {
		return day === null ? null : day * 1440 * MINUTE + time;
	}

	// What a cell of each kind shows, and what it sorts by (null, shown
	// empty or as a word, sorts last).
	const KINDS = {
		name: { key: (v) => v, text: (v) => v },
		moment: {
			key: (v) => (Array.isArray(v) ? v[0] * 1440 * MINUTE + v[1] : null),
			text: (v) => (Array.isArray(v) ? momentText(v[0], v[1]) : v === null ? "" : v),
		},
		count: { key: (v) => v, text: (v) => (v === null ? "" : String(v)), numeric: true },
		day: { key: (v) => v, text: (v) => (v === null ? "" : dateText(v)) },
		flag: { key: (v) => (v ? 1 : 0), text: (v) => (v ? "yes" : "") },
	};
	const at = {}; // a column's place in a row, by its name
	data.columns.forEach((column, i) => (at[column.name] = i));
	const NAME = data.columns.findIndex((column) => column.kind === "name");

	const table = document.getElementById("machines");
	const body = table.tBodies[0];
	const headers = Array.from(table.tHead.rows[0].cells);
	// The table's columns, each the data's column of its heading's name.
	const columns = headers.map((th) => {
		const i = at[th.querySelector("button").textContent], kind = KINDS[data.columns[i].kind];
		return { kind: data.columns[i].kind, key: (r) => kind.key(r[i]), text: (r) => kind.text(r[i]),
			numeric: kind.numeric === true };
	});
	const pager = document.getElementById("pager");
	const search = document.getElementById("search");
	const lowered = rows.map((r) => r[NAME].toLowerCase());
	let order = rows.map((r, i) => i); // the rows as sorted, before the search
	let shown = order; // and those the search keeps
	let first = 0; // the first row of the page shown
	let sorted = -1, descending = false;

	function cell(tr, text, numeric) {
		const td = document.createElement("td");
		td.textContent = text;
		if (numeric)
			td.className = "number";
		tr.appendChild(td);
	}
	function render() {
		const rowsShown = document.createDocumentFragment();
		for (let n = first; n < Math.min(first + PAGE, shown.length); n++) {
			const r = rows[shown[n]];
			const tr = document.createElement("tr");
			tr.dataset.machine = r[NAME];
			tr.dataset.index = shown[n];
			tr.tabIndex = 0;
			columns.forEach((column) => cell(tr, column.text(r), column.numeric));
			rowsShown.appendChild(tr);
		}
		body.replaceChildren(rowsShown);
		const what = search.value ? " holding \u201c" + search.value + "\u201d" : "";
		pager.querySelector("output").textContent = shown.length === 0 ? "No machine" + what :
			"Machines " + thousands(first + 1) + "\u2013" + thousands(Math.min(first + PAGE, shown.length)) + " of " +
			thousands(shown.length) + what;
		pager.querySelector("[data-page=previous]").disabled = first === 0;
		pager.querySelector("[data-page=next]").disabled = first + PAGE >= shown.length;
	}
	function narrow() {
		const text = search.value.toLowerCase();
		shown = text ? order.filter((i) => lowered[i].includes(text)) : order;
		first = 0;
		render();
	}

	// A click sorts by the column, a second the other way; ties keep the
	// order they had, the empty last either way.
	function sortBy(c) {
		descending = sorted === c ? !descending : false;
		sorted = c;
		const keys = rows.map(columns[c].key);
		const way = descending ? -1 : 1;
		order = rows.map((r, i) => i).sort((a, b) => {
			const x = keys[a], y = keys[b];
			if (x === null || y === null)
				return x === y ? a - b : x === null ? 1 : -1;
			return x < y ? -way : x > y ? way : a - b;
		});
		headers.forEach((th, n) => th.setAttribute("aria-sort", n !== c ? "none" : descending ? "descending" : "ascending"));
		narrow();
	}

	// A drawing: squares in rows and columns, each of a step of the scale.
	const SVG = "http://www.w3.org/2000/svg";
	const CELL = 11, GAP = 2;
	function element(name, attributes, parent) {
		const e = document.createElementNS(SVG, name);
		for (const a in attributes)
			e.setAttribute(a, attributes[a]);
		if (parent)
			parent.appendChild(e);
		return e;
	}
	function text(parent, x, y, words, anchor) {
		const t = element("text", { x: x, y: y }, parent);
		if (anchor)
			t.setAttribute("text-anchor", anchor);
		t.textContent = words;
		return t;
	}
	// The steps of a scale as the data gives them, each [step, least,
	// largest], the largest null for "and more": a count is drawn in the
	// step of the greatest least it reaches.
	function stepper(steps) {
		return (n) => {
			if (n <= 0)
				return 0;
			let step = steps.length > 0 ? steps[0][0] : 4;
			for (const [k, least] of steps)
				if (n >= least)
					step = k;
			return step;
		};
	}
	// The steps' squares and their counts, on a line from y; the svg made
	// as wide as they are, when its drawing is narrower (a year of a
	// few weeks).
	function legend(svg, y, what, steps) {
		text(svg, 0, y + CELL - 1, what);
		let x = 6 * what.length + 8; // the font's width, near enough: the svg is not laid out yet
		for (const [k, from, to] of [[0, 0, 0]].concat(steps)) {
			const words = to === null ? thousands(from) + "+" : from === to ? thousands(from) :
				thousands(from) + "\u2013" + thousands(to);
			element("rect", { x: x, y: y, width: CELL, height: CELL, rx: 2, class: "s" + k }, svg);
			text(svg, x + CELL + 3, y + CELL - 1, words);
			x += CELL + 10 + 6 * words.length;
		}
		if (Number(svg.getAttribute("width")) < x)
			svg.setAttribute("width", x);
	}
	function square(svg, x, y, step, title) {
		const r = element("rect", { x: x, y: y, width: CELL, height: CELL, rx: 2, class: "s" + step }, svg);
		element("title", {}, r).textContent = title;
	}
	// The year up to the reference day, a column a week from Monday, from
	// the week of the first day with starts; in a box of its own, which
	// scrolls when the year is wider than the page.
	function drawYear(counts, firstDay, label, steps, legendLabel) {
		const started = Math.max(0, counts.findIndex((n) => n > 0));
		const from = firstDay + started - ((weekday(firstDay + started) + 6) % 7);
		const weeks = Math.ceil((data.reference - from + 1) / 7);
		const left = 30, top = 20;
		const svg = element("svg", { width: left + weeks * (CELL + GAP), height: top + 7 * (CELL + GAP) + 24, role: "img" });
		element("title", {}, svg).textContent = label;
		const step = stepper(steps);
		legend(svg, top + 7 * (CELL + GAP) + 8, legendLabel, steps);
		["Mon", "Wed", "Fri"].forEach((name, n) => text(svg, 0, top + (2 * n + 1) * (CELL + GAP) - 3, name));
		for (let day = from; day <= data.reference; day++) {
			const week = Math.floor((day - from) / 7), row = (weekday(day) + 6) % 7;
			const x = left + week * (CELL + GAP), y = top + row * (CELL + GAP);
			if (row === 0 && new Date(day * 86400000).getUTCDate() <= 7)
				text(svg, x, 12, MONTHS[new Date(day * 86400000).getUTCMonth()]);
			if (day < firstDay + started)
				continue;
			const n = counts[day - firstDay];
			square(svg, x, y, step(n), dateText(day) + ": " + (n === 1 ? "1 start" : thousands(n) + " starts"));
		}
		// The box is reached by the keyboard too, to scroll it.
		const box = document.createElement("div");
		box.className = "year-chart";
		box.tabIndex = 0;
		box.setAttribute("role", "group");
		box.setAttribute("aria-label", label);
		box.style.display = "inline-block";
		box.style.verticalAlign = "top";
		box.style.overflowX = "auto";
		box.style.maxWidth = "100%";
		box.appendChild(svg);
		return box;
	}
	// The week's hours, a row a weekday from Monday.
	function drawWeek(week, label, steps) {
		const left = 30, top = 16;
		const svg = element("svg", { width: left + 24 * (CELL + GAP), height: top + 7 * (CELL + GAP) + 24, role: "img" });
		element("title", {}, svg).textContent = label;
		const step = stepper(steps);
		legend(svg, top + 7 * (CELL + GAP) + 8, "Starts in an hour:", steps);
		for (let hour = 0; hour < 24; hour += 3)
			text(svg, left + hour * (CELL + GAP), 11, two(hour));
		for (let row = 0; row < 7; row++) {
			const day = (row + 1) % 7;
			text(svg, 0, top + row * (CELL + GAP) + CELL - 1, DAY_NAMES[day]);
			for (let hour = 0; hour < 24; hour++) {
				const n = week[day * 24 + hour];
				square(svg, left + hour * (CELL + GAP), top + row * (CELL + GAP), step(n),
					DAY_NAMES[day] + " " + two(hour) + ":00\u2013" + two(hour) + ":59: " +
					(n === 1 ? "1 start" : thousands(n) + " starts"));
			}
		}
		return svg;
	}

	// A machine's year of days, as the page holds it: for each day with a
	// start, the days since the one before, a dot, and an hour a start.
	function machineDays(detail) {
		const firstDay = data.reference - data.year_days + 1;
		const counts = new Array(data.year_days).fill(0), week = new Array(data.week_hours).fill(0);
		let day = firstDay - 1;
		for (const entry of detail ? detail.split(" ") : []) {
			const dot = entry.indexOf(".");
			day += Number(entry.slice(0, dot));
			for (const hour of entry.slice(dot + 1)) {
				counts[day - firstDay]++;
				week[weekday(day) * 24 + parseInt(hour, 36)]++;
			}
		}
		return { counts: counts, week: week, firstDay: firstDay };
	}

	function detailOf(tr) {
		const r = rows[Number(tr.dataset.index)], index = Number(tr.dataset.index);
		const section = document.createElement("section");
		section.dataset.detail = r[NAME];
		const heading = document.createElement("h3");
		heading.textContent = r[NAME];
		section.appendChild(heading);
		const list = document.createElement("dl");
		columns.forEach((column, c) => {
			if (column.kind === "name")
				return;
			const dt = document.createElement("dt"), dd = document.createElement("dd");
			dt.textContent = headers[c].textContent;
			dd.textContent = column.text(r) || "\u2014";
			list.append(dt, dd);
		});
		section.appendChild(list);
		const detail = index < data.details.length ? data.details[index] : null;
		const days = detail ? machineDays(detail.year) : null;
		const year = days ? days.counts.reduce((a, b) => a + b, 0) : 0;
		if (days && year === 0) {
			const note = document.createElement("p");
			note.textContent = "No start in the year to " + dateText(data.reference) + ".";
			section.appendChild(note);
		} else if (days) {
			const caption = document.createElement("p");
			caption.textContent = "The year to " + dateText(data.reference) + ": " +
				(year === 1 ? "1 start" : thousands(year) + " starts") + ", by day and by hour of the week.";
			section.append(caption,
				drawYear(days.counts, days.firstDay, r[NAME] + ": starts a day", detail.days, "Starts a day:"),
				drawWeek(days.week, r[NAME] + ": starts by hour of the week", detail.hours));
		} else {
			const note = document.createElement("p");
			note.textContent = "This page holds the days of the first " + thousands(data.details.length) +
				" machines in the table\u2019s first order only, to stay small enough to open.";
			section.appendChild(note);
		}
		return section;
	}
	function toggle(tr) {
		const next = tr.nextElementSibling;
		if (next && next.classList.contains("detail")) {
			next.remove();
			return;
		}
		const row = document.createElement("tr"), td = document.createElement("td");
		row.className = "detail";
		td.colSpan = columns.length;
		td.appendChild(detailOf(tr));
		row.appendChild(td);
		tr.after(row);
	}

	headers.forEach((th, c) => th.querySelector("button").addEventListener("click", () => sortBy(c)));
	search.addEventListener("input", narrow);
	pager.querySelector("[data-page=previous]").addEventListener("click", () => {
		first = Math.max(0, first - PAGE);
		render();
	});
	pager.querySelector("[data-page=next]").addEventListener("click", () => {
		first += PAGE;
		render();
	});
	body.addEventListener("click", (event) => {
		const tr = event.target.closest("tr[data-machine]");
		if (tr)
			toggle(tr);
	});
	body.addEventListener("keydown", (event) => {
		const tr = event.target.closest("tr[data-machine]");
		if (tr && (event.key === "Enter" || event.key === " ")) {
			event.preventDefault();
			toggle(tr);
		}
	});

	const fleet = document.getElementById("fleet");
	const total = data.week.reduce((a, b) => a + b, 0);
	fleet.append(
		drawYear(data.days, data.reference - data.year_days + 1, "The fleet's starts a day", data.steps.days,
			"The fleet's starts a day:"),
		drawWeek(data.week, "The fleet's starts by hour of the week", data.steps.week));
	fleet.querySelector("figcaption").textContent = "The fleet\u2019s starts in the year to " +
		dateText(data.reference) + " by day, and all its starts by hour of the week: " +
		(total === 1 ? "1 start" : thousands(total) + " starts") + ".";
	fleet.hidden = false;
	document.body.classList.add("scripted");
	render();
})();
