'use strict';

// The page of `trajectory serve`: every number of an answer and every note on it comes from the
// server, in the command's own text, and so do the models; the page asks and draws, and formats
// only what it draws itself (a chart's ticks, a tooltip's point) and a ball's facts.
(() => {
  // The models as /api/models lists them, and the colour of each curve; the dashed drag-free curve
  // drawn beside them has the page's own.
  let MODELS = [];
  const COLOURS = {};
  const DRAG_FREE_COLOUR = '#444444';
  // What a page opened without a query shows: a step fine enough that each model lands where its
  // physics says (at 0.1 s linear drag lands beyond the path without drag); the models, the
  // programs' (set from /api/models).
  const DEFAULTS = {
    speed: '20', angle: '45', step: '0.01', mass: '1', height: '0', model: '',
    'drag-free': '1', object: '', cd: '', diameter: '', 'air-density': '', wind: '0', crosswind: '0',
    spin: '0', 'spin-axis': '0', altitude: '0', distance: '', 'equal-scale': '0', large: '0',
  };
  const NUMBER_FIELDS = ['speed', 'angle', 'step', 'mass', 'height', 'cd', 'diameter', 'air-density', 'wind',
    'crosswind', 'spin', 'spin-axis', 'altitude', 'distance'];
  // The balls a player nearly always strikes with spin, until /api/objects says so of each.
  const PATH_POINTS = 500; // plenty for a chart's width, light enough to redraw at every frame
  const SWEEP_ANGLES = '0:90:1';

  const $ = (id) => document.getElementById(id);

  // ---- Numbers the page shows of its own: a chart's ticks and tooltips, a ball's facts ----

  // Returns value as C's printf("%.<precision>g") does: precision significant digits, rounded half
  // to even on the exact binary value, trailing zeros dropped, exponent form below 1e-4 and from
  // 10^precision on.
  function formatG(value, precision) {
    if (Number.isNaN(value)) return 'nan';
    if (!Number.isFinite(value)) return value < 0 ? '-inf' : 'inf';
    const sign = value < 0 || Object.is(value, -0) ? '-' : '';
    const magnitude = Math.abs(value);
    if (magnitude === 0) return sign + '0';
    // 100 significant digits show a double exactly far enough to tell a tie from a near tie.
    const [mantissa, exponentText] = magnitude.toExponential(99).split('e');
    const digits = mantissa.replace('.', '');
    let exponent = Number(exponentText);
    let kept = digits.slice(0, precision).split('').map(Number);
    const rest = digits.slice(precision);
    const tie = rest[0] === '5' && /^0*$/.test(rest.slice(1));
    if (rest[0] > '5' || (rest[0] === '5' && !tie) || (tie && kept[precision - 1] % 2 === 1)) {
      let i = precision - 1;
      while (i >= 0 && kept[i] === 9) kept[i--] = 0;
      if (i < 0) {
        kept = [1, ...kept.slice(1)];
        exponent += 1;
      } else {
        kept[i] += 1;
      }
    }
    const text = kept.join('');
    if (exponent < -4 || exponent >= precision) {
      const fraction = text.slice(1).replace(/0+$/, '');
      const power = String(Math.abs(exponent)).padStart(2, '0');
      return sign + text[0] + (fraction ? '.' + fraction : '') + 'e' + (exponent < 0 ? '-' : '+') + power;
    }
    const fixed = exponent >= 0 ? text.slice(0, exponent + 1) + '.' + text.slice(exponent + 1)
      : '0.' + '0'.repeat(-exponent - 1) + text;
    return sign + (fixed.includes('.') ? fixed.replace(/0+$/, '').replace(/\.$/, '') : fixed);
  }

  const formatG6 = (value) => formatG(value, 6);

  // Returns value rounded to digits significant digits, as a number.
  function roundSignificant(value, digits) {
    return Number(value.toPrecision(digits));
  }

  // ---- The state: read from the controls, written to the address ----

  // Returns the state the controls show now; numbers stay the text typed, so the server judges them.
  function readControls() {
    const state = {};
    for (const name of NUMBER_FIELDS) state[name] = $(name).value.trim();
    state.models = [...document.querySelectorAll('input[name="model"]')].filter((b) => b.checked)
      .map((b) => b.value);
    state.dragFree = $('drag-free').checked;
    state.object = $('object').value;
    state.equalScale = $('equal-scale').checked;
    state.large = $('large').checked;
    return state;
  }

  // Returns the address's query for the state: the same names as the API, defaults left out so a
  // shared address stays short, the four launch numbers always there.
  function stateQuery(state) {
    const query = new URLSearchParams();
    for (const name of ['speed', 'angle', 'step', 'mass']) query.set(name, state[name]);
    const model = state.models.join(',');
    if (model !== DEFAULTS.model) query.set('model', model || 'none');
    if (!state.dragFree) query.set('drag-free', '0');
    for (const name of ['height', 'object', 'cd', 'diameter', 'air-density', 'wind', 'crosswind', 'spin', 'spin-axis',
      'altitude', 'distance']) {
      // A ball's own C_d and diameter come with its name.
      if (state.object && (name === 'cd' || name === 'diameter')) continue;
      if (state[name] !== DEFAULTS[name] && state[name] !== '') query.set(name, state[name]);
    }
    if (state.equalScale) query.set('equal-scale', '1');
    if (state.large) query.set('large', '1');
    return query;
  }

  // Sets the controls from an address's query; returns the names it did not know.
  function applyQuery(query) {
    const unknown = [];
    const value = (name) => (query.has(name) ? query.get(name) : DEFAULTS[name]);
    for (const name of NUMBER_FIELDS) {
      $(name).value = value(name);
      syncSlider(name);
    }
    const models = value('model') === 'all' ? MODELS.map((m) => m.name) : value('model').split(',');
    for (const box of document.querySelectorAll('input[name="model"]')) box.checked = models.includes(box.value);
    $('drag-free').checked = value('drag-free') !== '0';
    $('object').dataset.wanted = value('object');
    $('object').value = value('object');
    $('equal-scale').checked = value('equal-scale') === '1';
    $('large').checked = value('large') === '1';
    for (const name of query.keys()) {
      if (!(name in DEFAULTS)) unknown.push(name);
    }
    return unknown;
  }

  function writeAddress(state) {
    history.replaceState(null, '', '?' + stateQuery(state).toString());
  }

  // ---- Sliders kept in step with their number fields ----

  // A log slider holds log10 of its field's number; the field shows the slider's number rounded
  // to the digits data-log asks for, so a drag does not print 0.10964781961431852.
  function sliderToField(name) {
    const slider = $(name + '-slider');
    const field = $(name);
    if (slider.dataset.log) {
      field.value = String(roundSignificant(Math.pow(10, Number(slider.value)), Number(slider.dataset.log)));
    } else {
      field.value = slider.value;
    }
  }

  function syncSlider(name) {
    const slider = $(name + '-slider');
    if (!slider) return;
    const number = Number($(name).value);
    if ($(name).value.trim() === '' || !Number.isFinite(number)) return;
    if (slider.dataset.log) {
      if (number > 0) slider.value = String(Math.log10(number));
    } else {
      slider.value = String(number);
    }
  }

  // Below the horizontal a launch flies only from a height: there the angle's span reaches down
  // to straight down, as the command's does.
  function angleSpan() {
    const lowest = Number($('height').value) > 0 ? '-90' : '0';
    $('angle').min = lowest;
    $('angle-slider').min = lowest;
    syncSlider('angle');
  }

  // ---- Asking the server ----

  const answers = new Map(); // url -> parsed answer; the server's answers depend on the url alone
  const MAX_REMEMBERED = 300;

  // Returns the answer of a GET as JSON (or text), remembered; throws an Error with the server's
  // message for a refusal.
  async function ask(url, signal, asText = false) {
    if (answers.has(url)) return answers.get(url);
    const response = await fetch(url, {signal});
    const body = await response.text();
    if (!response.ok) {
      let message = `${response.status} ${response.statusText}`;
      try {
        message = JSON.parse(body).error || message;
      } catch (e) {
        // not JSON: keep the status line
      }
      throw new Error(message);
    }
    const answer = asText ? body : JSON.parse(body);
    // A note the body has no place for comes as a header (a ball usually struck with spin, asked
    // about without).
    const note = response.headers.get('X-Trajectory-Note');
    if (note && answer && typeof answer === 'object' && !Array.isArray(answer)) answer.notes = [note];
    if (answers.size >= MAX_REMEMBERED) answers.delete(answers.keys().next().value);
    answers.set(url, answer);
    return answer;
  }

  // Returns true for a model that takes the ball's and the air's options.
  function takesAir(name) {
    return MODELS.some((m) => m.name === name && m.air_options);
  }

  // The models split as the command takes them: the air's options go with the models that take
  // them alone. Returns [{models, air}] with the others first.
  function modelGroups(state) {
    const groups = [];
    const plain = state.models.filter((m) => !takesAir(m));
    const airy = state.models.filter(takesAir);
    if (plain.length) groups.push({models: plain, air: false});
    if (airy.length) groups.push({models: airy, air: true});
    return groups;
  }

  // Returns true when the state's number is given and not 0 (as typed: the server judges it).
  const given = (text) => text !== '' && Number(text) !== 0;

  // Returns the query of an endpoint for one group: the named numbers, the models, the height,
  // and for the air model its ball, air, wind and spin (a ball brings its own mass; the spin's
  // axis goes with a spin only).
  function groupQuery(state, group, names, extra = {}) {
    const query = new URLSearchParams();
    for (const name of names) {
      if (name === 'mass' && group.air && state.object) continue;
      query.set(name, extra[name] ?? state[name]);
    }
    query.set('model', group.models.join(','));
    if (state.height !== '' && state.height !== '0') query.set('height', state.height);
    if (group.air) {
      if (state.object) query.set('object', state.object);
      else {
        if (state.cd !== '') query.set('cd', state.cd);
        if (state.diameter !== '') query.set('diameter', state.diameter);
      }
      if (state['air-density'] !== '') query.set('air-density', state['air-density']);
      if (state.wind !== '' && state.wind !== '0') query.set('wind', state.wind);
      if (given(state.crosswind)) query.set('crosswind', state.crosswind);
      if (given(state.spin)) {
        query.set('spin', state.spin);
        if (given(state['spin-axis'])) query.set('spin-axis', state['spin-axis']);
      }
      if (given(state.altitude)) query.set('altitude', state.altitude);
    }
    for (const [name, value] of Object.entries(extra)) {
      if (!names.includes(name)) query.set(name, value);
    }
    return query;
  }

  function endpoint(name, query) {
    return `/api/${name}?${query.toString()}`;
  }

  // ---- The paths chart ----

  let pathsChart = null;
  let topChart = null;
  let sweepChart = null;
  let accuracyChart = null;
  // Drawn on top of the live paths until the launch they belong to changes.
  const overlays = {best: {key: null, datasets: []}, aim: {key: null, datasets: []}};

  // Paints the canvas white first, so an exported PNG is not transparent.
  const whiteBackground = {
    id: 'whiteBackground',
    beforeDraw(chart) {
      const {ctx, width, height} = chart;
      ctx.save();
      ctx.fillStyle = '#ffffff';
      ctx.fillRect(0, 0, width, height);
      ctx.restore();
    },
  };

  // Options every chart shares; units name what a tooltip's two numbers measure.
  function baseOptions(xTitle, yTitle, xUnit, yUnit) {
    return {
      animation: false,
      responsive: true,
      maintainAspectRatio: false,
      parsing: true,
      interaction: {mode: 'nearest', intersect: false},
      scales: {
        // Ticks at round numbers only, even where equal scale sets odd limits.
        x: {type: 'linear', title: {display: true, text: xTitle}, ticks: {includeBounds: false}},
        y: {type: 'linear', title: {display: true, text: yTitle}, ticks: {includeBounds: false}},
      },
      plugins: {
        legend: {
          labels: {boxWidth: 32, boxHeight: 3, filter: (item, data) => !data.datasets[item.datasetIndex].unlisted},
        },
        tooltip: {
          callbacks: {
            label: (item) => `${item.dataset.label}: ${formatG6(item.parsed.x)}${xUnit}, ` +
              `${formatG6(item.parsed.y)}${yUnit}`,
          },
        },
      },
    };
  }

  function makeCharts() {
    Chart.defaults.font.size = $('large').checked ? 18 : 13;
    Chart.defaults.color = '#1a1a1a';
    const paths = baseOptions('distance (m)', 'height (m)', ' m', ' m up');
    paths.scales.x.beginAtZero = true;
    paths.scales.y.min = 0; // the ground
    paths.onClick = aimAtClick;
    paths.onResize = () => requestAnimationFrame(() => fitEqualScale(pathsChart));
    pathsChart = new Chart($('paths-chart'), {type: 'scatter', data: {datasets: []}, options: paths,
      plugins: [whiteBackground]});
    // Seen from above with the distance across, the right of the shot is down the page.
    const top = baseOptions('distance (m)', 'to the right (m)', ' m', ' m to the right');
    top.scales.x.beginAtZero = true;
    top.scales.y.reverse = true;
    topChart = new Chart($('top-chart'), {type: 'scatter', data: {datasets: []}, options: top,
      plugins: [whiteBackground]});
    const sweep = baseOptions('launch angle (°)', 'range (m)', '°', ' m');
    sweep.scales.x.min = 0;
    sweep.scales.x.max = 90;
    sweep.scales.x.ticks.stepSize = 15;
    sweepChart = new Chart($('sweep-chart'), {type: 'scatter', data: {datasets: []}, options: sweep,
      plugins: [whiteBackground]});
    const accuracy = baseOptions('time step (s)', '|range error| (m)', ' s', ' m');
    for (const axis of ['x', 'y']) {
      accuracy.scales[axis].type = 'logarithmic';
      accuracy.scales[axis].ticks.callback = powerOfTenLabel;
    }
    accuracyChart = new Chart($('accuracy-chart'), {type: 'scatter', data: {datasets: []}, options: accuracy,
      plugins: [whiteBackground]});
  }

  // Labels a logarithmic axis at the powers of ten alone, as the table would print them.
  function powerOfTenLabel(value) {
    const power = Math.log10(value);
    return Math.abs(power - Math.round(power)) < 1e-9 ? formatG(Math.pow(10, Math.round(power)), 6) : '';
  }

  function lineDataset(label, colour, points, extra = {}) {
    return Object.assign({
      label, data: points, showLine: true, borderColor: colour, backgroundColor: colour,
      borderWidth: 2.5, pointRadius: 0, pointHoverRadius: 3, spanGaps: true, // a path has no gaps
    }, extra);
  }

  function markerDataset(label, colour, points, style, extra = {}) {
    return Object.assign({
      label, data: points, showLine: false, unlisted: true, clip: false, borderColor: colour,
      backgroundColor: colour, pointStyle: style, pointRadius: 7, pointHoverRadius: 8,
    }, extra);
  }

  // Returns the datasets of the answered paths: each model's curve, apex and landing; drag-free dashed.
  function pathDatasets(paths, dragFree, showDragFree) {
    const datasets = [];
    for (const path of paths) {
      const colour = COLOURS[path.model];
      if (!path.points.length) continue;
      datasets.push(lineDataset(path.model, colour, path.points));
      if (path.apex) datasets.push(markerDataset(`${path.model} apex`, colour, [path.apex], 'triangle'));
      if (path.landing) datasets.push(markerDataset(`${path.model} landing`, colour, [path.landing], 'circle'));
    }
    if (showDragFree && dragFree) {
      const colour = DRAG_FREE_COLOUR;
      // Named as the plot's key names it: the drag-free model has a curve of its own beside it.
      datasets.push(lineDataset('no drag', colour, dragFree.points, {borderDash: [8, 6], borderWidth: 2}));
      if (dragFree.apex) {
        datasets.push(markerDataset('no drag apex', colour, [dragFree.apex], 'triangle', {pointRadius: 5}));
      }
      if (dragFree.landing) {
        datasets.push(markerDataset('no drag landing', colour, [dragFree.landing], 'circle', {pointRadius: 5}));
      }
    }
    return datasets;
  }

  // Returns [min, max] of x and of y over every point drawn, with the ground and launch point in.
  function dataBounds(datasets) {
    const bounds = {x: [0, 0], y: [0, 0]};
    for (const dataset of datasets) {
      for (const [x, y] of dataset.data) {
        if (Number.isFinite(x)) bounds.x = [Math.min(bounds.x[0], x), Math.max(bounds.x[1], x)];
        if (Number.isFinite(y)) bounds.y = [Math.min(bounds.y[0], y), Math.max(bounds.y[1], y)];
      }
    }
    return bounds;
  }

  // With equal scale on, widens one axis so a metre takes as many pixels across as up. The chart
  // area depends on the tick labels, which depend on the limits: a few passes settle it.
  function fitEqualScale(chart) {
    if (!chart) return;
    const scales = chart.options.scales;
    if (!$('equal-scale').checked) {
      if (scales.x.min !== undefined || scales.y.max !== undefined) {
        delete scales.x.min;
        delete scales.x.max;
        delete scales.y.max;
        scales.y.min = 0;
        chart.update('none');
      }
      return;
    }
    const bounds = dataBounds(chart.data.datasets);
    const xSpan = Math.max(bounds.x[1] - bounds.x[0], 1e-9) * 1.04;
    const ySpan = Math.max(bounds.y[1] - bounds.y[0], 1e-9) * 1.06;
    for (let pass = 0; pass < 3; ++pass) {
      const area = chart.chartArea;
      if (!area || area.width <= 0 || area.height <= 0) return;
      const perPixel = Math.max(xSpan / area.width, ySpan / area.height);
      const x = [bounds.x[0], bounds.x[0] + perPixel * area.width];
      const y = [bounds.y[0], bounds.y[0] + perPixel * area.height];
      if (scales.x.min === x[0] && Math.abs(scales.x.max - x[1]) <= 1e-9 * x[1] &&
          scales.y.min === y[0] && Math.abs(scales.y.max - y[1]) <= 1e-9 * y[1]) return;
      [scales.x.min, scales.x.max] = x;
      [scales.y.min, scales.y.max] = y;
      chart.update('none');
    }
  }

  // Returns true for a path whose points carry their side, z, as a third number.
  function hasSide(path) {
    return path.points.some((point) => point.length > 2);
  }

  // Draws the top view of the paths that carry their side: each, x against z, its landing marked,
  // and the line of the shot; shows it only when there is one.
  function drawTopView(paths) {
    const sided = paths.filter((path) => path.points.length && hasSide(path));
    $('top-view').hidden = !sided.length;
    const datasets = [];
    let farthest = 0;
    for (const path of sided) {
      const colour = COLOURS[path.model];
      const points = path.points.map((point) => [point[0], point[2] ?? 0]);
      const last = points[points.length - 1];
      const landing = path.landing && path.landing.length > 2 ? [path.landing[0], path.landing[2]] : last;
      farthest = Math.max(farthest, landing[0], last[0]);
      datasets.push(lineDataset(path.model, colour, points));
      datasets.push(markerDataset(`${path.model} landing`, colour, [landing], 'circle'));
    }
    if (sided.length) {
      datasets.push(lineDataset('line of the shot', DRAG_FREE_COLOUR, [[0, 0], [farthest, 0]],
        {borderDash: [8, 6], borderWidth: 1.5}));
    }
    topChart.data.datasets = datasets;
    topChart.update('none');
  }

  function drawPaths(live) {
    const datasets = pathDatasets(live.paths, live.dragFree, live.state.dragFree);
    for (const overlay of Object.values(overlays)) {
      if (overlay.key === overlayKey(live.state, overlay === overlays.aim)) datasets.push(...overlay.datasets);
    }
    // A ball for each model at the flight's time, outlined so it is not taken for a landing.
    flight.paths = live.paths.filter((path) => path.points.length && Array.isArray(path.times));
    datasets.push(...flight.paths.map((path) => markerDataset(`${path.model} in flight`, COLOURS[path.model],
      [pointAt(path, flight.t)], 'circle',
      {pointRadius: 6, borderColor: '#1a1a1a', borderWidth: 2, model: path.model, hidden: !flight.shown})));
    pathsChart.data.datasets = datasets;
    pathsChart.update('none');
    fitEqualScale(pathsChart);
    drawTopView(live.paths);
  }

  // ---- The flight in motion: a ball for each model moves along its path in real time ----

  const flight = {paths: [], t: 0, playing: false, shown: false, origin: 0};

  // Returns the path's point at time t: between the two points either side of t, in proportion.
  function pointAt(path, t) {
    const {points, times} = path;
    if (!(t > times[0])) return points[0].slice(0, 2);
    for (let i = 1; i < times.length; ++i) {
      if (t <= times[i]) {
        const f = (t - times[i - 1]) / (times[i] - times[i - 1]);
        return [0, 1].map((k) => points[i - 1][k] + f * (points[i][k] - points[i - 1][k]));
      }
    }
    return points[points.length - 1].slice(0, 2);
  }

  // Moves each ball to time t, and says the time.
  function showFlightAt(t) {
    flight.t = t;
    const readout = $('play-time');
    readout.dataset.t = String(t);
    readout.textContent = `t = ${t.toFixed(2)} s`;
    for (const dataset of pathsChart.data.datasets) {
      const path = dataset.label.endsWith(' in flight') && flight.paths.find((p) => p.model === dataset.model);
      if (path) {
        dataset.data = [pointAt(path, t)];
        dataset.hidden = !flight.shown;
      }
    }
    pathsChart.update('none');
  }

  function flightEnd() {
    return Math.max(0, ...flight.paths.map((path) => path.times[path.times.length - 1]));
  }

  function setPlaying(playing) {
    flight.playing = playing;
    $('play').textContent = playing ? 'Pause' : 'Play the flight';
    $('play').setAttribute('aria-pressed', String(playing));
  }

  function frame(now) {
    if (!flight.playing) return;
    const t = Math.min((now - flight.origin) / 1000, flightEnd());
    showFlightAt(t);
    if (t >= flightEnd()) setPlaying(false);
    else requestAnimationFrame(frame);
  }

  // Play from where the balls are (from the launch once they have all landed); pause where they are.
  function togglePlay() {
    if (flight.playing) {
      setPlaying(false);
      return;
    }
    if (flight.t >= flightEnd()) flight.t = 0;
    flight.shown = true;
    flight.origin = performance.now() - flight.t * 1000;
    setPlaying(true);
    requestAnimationFrame(frame);
  }

  // Clicking the chart picks the target at that distance on the ground.
  function aimAtClick(event, elements, chart) {
    const area = chart.chartArea;
    if (event.x < area.left || event.x > area.right || event.y < area.top || event.y > area.bottom) return;
    const distance = chart.scales.x.getValueForPixel(event.x);
    if (!(distance > 0)) return;
    $('distance').value = String(roundSignificant(distance, 3));
    changed();
  }

  // ---- The table ----

  const TABLE_KEYS = ['mass', 'flight_time', 'range', 'apex_y', 'impact_speed', 'range_error'];
  // Each number's heading, shown beside it where a narrow screen folds the row.
  const TABLE_LABELS = {mass: 'mass (kg)', flight_time: 'flight time (s)', range: 'range (m)',
    apex_y: 'apex height (m)', impact_speed: 'impact speed (m/s)', range_error: 'range error (m)',
    drift: 'drift (m, right)'};

  // The table's columns after the model: the drift too when a row carries it.
  function tableKeys(rows) {
    return rows.some((row) => 'drift' in row) ? [...TABLE_KEYS, 'drift'] : TABLE_KEYS;
  }

  // The text of a row's number as the command prints it; the page's own for one it does not.
  function cellText(row, key) {
    if (row.text && key in row.text) return row.text[key];
    return typeof row[key] === 'number' ? formatG6(row[key]) : '';
  }

  function tableRow(row, outcome, keys) {
    const tr = document.createElement('tr');
    tr.dataset.model = row.model;
    const head = document.createElement('th');
    head.scope = 'row';
    head.textContent = row.model;
    tr.append(head);
    tr.style.setProperty('--colour', COLOURS[row.model]);
    const mass = document.createElement('td');
    mass.dataset.key = 'mass';
    mass.dataset.label = TABLE_LABELS.mass;
    mass.textContent = row.text.mass;
    tr.append(mass);
    if (row.range === null) {
      const why = document.createElement('td');
      why.className = 'outcome';
      why.colSpan = keys.length - 1;
      why.textContent = outcome || 'no answer';
      tr.append(why);
      return [tr];
    }
    for (const key of keys.slice(1)) {
      const td = document.createElement('td');
      td.dataset.key = key;
      td.dataset.label = TABLE_LABELS[key];
      td.textContent = cellText(row, key);
      tr.append(td);
    }
    if (!row.note) return [tr];
    const noteRow = document.createElement('tr');
    noteRow.className = 'note';
    noteRow.dataset.noteFor = row.model;
    const cell = document.createElement('td');
    cell.colSpan = keys.length + 1;
    cell.textContent = `note: ${row.note}`;
    noteRow.append(cell);
    return [tr, noteRow];
  }

  function drawTable(live) {
    const outcomes = Object.fromEntries(live.paths.map((p) => [p.model, p.outcome]));
    const keys = tableKeys(live.rows);
    for (const th of $('summary').tHead.querySelectorAll('th[data-key]')) th.hidden = !keys.includes(th.dataset.key);
    const rows = live.rows.flatMap((row) => tableRow(row, outcomes[row.model], keys));
    $('summary').tBodies[0].replaceChildren(...rows);
    const s = live.state;
    $('summary-caption').textContent = `Where each model lands: ${s.speed} m/s at ${s.angle}°, a step of ` +
      `${s.step} s, ${s.mass} kg` + (s.height !== '' && s.height !== '0' ? `, from ${s.height} m up` : '');
  }

  // ---- The slower answers: best angle, aim, range against angle, error against step ----

  function overlayKey(state, withTarget) {
    const query = stateQuery(state);
    query.delete('angle');
    query.delete('equal-scale');
    query.delete('large');
    query.delete('drag-free');
    if (!withTarget) query.delete('distance');
    return query.toString();
  }

  function modelSpan(model) {
    const span = document.createElement('span');
    span.className = 'model';
    span.textContent = model;
    return span;
  }

  // The number of the row's key as the command's table prints it.
  function numberSpan(key, row) {
    const span = document.createElement('span');
    span.dataset.key = key;
    span.textContent = row.text[key];
    return span;
  }

  // Returns the best angle's rows of the state's models (none without a model).
  async function refreshBest(state, signal) {
    const groups = modelGroups(state);
    const line = $('best');
    if (!groups.length) {
      line.replaceChildren();
      overlays.best = {key: overlayKey(state, false), datasets: []};
      return [];
    }
    const rows = [];
    for (const group of groups) {
      rows.push(...await ask(endpoint('best', groupQuery(state, group, ['speed', 'step', 'mass'], {text: '1'})),
        signal));
    }
    const parts = ['Best angle: '];
    rows.forEach((row, i) => {
      const item = document.createElement('span');
      item.className = 'best';
      item.dataset.model = row.model;
      if (row.range === null) {
        item.append(modelSpan(row.model), ' has no best angle here');
      } else {
        item.append(modelSpan(row.model), ' ', numberSpan('angle', row), '° (range ', numberSpan('range', row),
          ' m)');
      }
      parts.push(item, i + 1 < rows.length ? '; ' : '.');
    });
    line.replaceChildren(...parts);
    // The first chosen model's path at its best angle, thin and dotted.
    const first = rows.find((row) => row.range !== null && row.angle !== null);
    const datasets = [];
    if (first) {
      const group = groups.find((g) => g.models.includes(first.model));
      const answer = await ask(endpoint('path', groupQuery(state, {models: [first.model], air: group.air},
        ['speed', 'angle', 'step', 'mass'], {angle: String(first.angle), points: String(PATH_POINTS)})), signal);
      const path = answer.paths[0];
      if (path && path.points.length) {
        datasets.push(lineDataset(`${first.model} at its best angle`, COLOURS[first.model], path.points,
          {borderWidth: 1.5, borderDash: [2, 4], unlisted: true}));
      }
    }
    overlays.best = {key: overlayKey(state, false), datasets};
    return rows;
  }

  async function refreshAim(state, signal) {
    const line = $('aim-line');
    const key = overlayKey(state, true);
    const distance = Number(state.distance);
    if (state.distance === '' || !(distance > 0)) {
      line.replaceChildren();
      overlays.aim = {key, datasets: []};
      return;
    }
    const target = markerDataset('target', '#000000', [[distance, 0]], 'crossRot',
      {pointRadius: 10, borderWidth: 3, pointHoverRadius: 10});
    const datasets = [target];
    const parts = [`Aim at ${state.distance} m: `];
    const groups = modelGroups(state);
    for (const group of groups) {
      const rows = await ask(endpoint('aim', groupQuery(state, group, ['distance', 'step', 'mass', 'speed'],
        {text: '1'})), signal);
      for (const model of group.models) {
        // Out of reach, a row stands for the nearest the model comes: its farthest or highest launch.
        const nearest = (row) => row.solution === 'farthest' || row.solution === 'highest';
        const mine = rows.filter((row) => row.model === model && row.solution && !nearest(row) && row.angle !== null);
        const item = document.createElement('span');
        item.className = 'aim';
        item.dataset.model = model;
        // Out of reach: the command's note says how far the model gets, and at what angle.
        const missed = mine.length ? null : rows.find((row) => row.model === model && (!row.solution || nearest(row)));
        const note = missed && missed.note.startsWith(`${model}: `) ? missed.note.slice(model.length) : '';
        item.append(modelSpan(model), note || ' ');
        if (!mine.length && !note) item.append('out of reach at this speed');
        for (const row of mine) {
          const answer = await ask(endpoint('path', groupQuery(state, {models: [model], air: group.air},
            ['speed', 'angle', 'step', 'mass'], {angle: String(row.angle), points: String(PATH_POINTS)})), signal);
          const path = answer.paths[0];
          if (path && path.points.length) {
            datasets.push(lineDataset(`${model} ${row.solution}`, COLOURS[model], path.points,
              {borderWidth: 1.5, borderDash: [10, 4, 2, 4], unlisted: true, solution: row.solution, model}));
          }
          const solution = document.createElement('span');
          solution.dataset.solution = row.solution;
          solution.append(`${row.solution} `, numberSpan('angle', row), '°', row.meets ? ` ${row.meets}` : '');
          item.append(solution, row === mine[mine.length - 1] ? '' : ', ');
        }
        parts.push(item, '; ');
      }
    }
    if (parts.length > 1) parts.pop();
    line.replaceChildren(...parts);
    overlays.aim = {key, datasets};
  }

  // Range against angle: each model's curve, its best angle starred, the current angle ringed, and
  // the 45° of a flight without drag from the ground to compare the best angles with.
  async function refreshSweep(state, rows, bestRows, signal) {
    const datasets = [];
    let farthest = 0;
    for (const group of modelGroups(state)) {
      const sweep = await ask(endpoint('sweep', groupQuery(state, group, ['speed', 'angle', 'step', 'mass'],
        {angle: SWEEP_ANGLES})), signal);
      for (const model of group.models) {
        const points = sweep.filter((row) => row.model === model).map((row) => [row.angle, row.range]);
        for (const [, range] of points) if (Number.isFinite(range)) farthest = Math.max(farthest, range);
        datasets.push(lineDataset(model, COLOURS[model], points, {borderWidth: 2, spanGaps: false}));
      }
    }
    for (const row of bestRows) {
      if (row.range !== null && row.angle !== null) {
        farthest = Math.max(farthest, row.range); // between the sweep's whole degrees
        datasets.push(markerDataset(`${row.model} best angle`, COLOURS[row.model], [[row.angle, row.range]], 'star',
          {pointRadius: 9, borderWidth: 2, model: row.model}));
      }
    }
    if (datasets.length) {
      datasets.push(lineDataset('45°', DRAG_FREE_COLOUR, [[45, 0], [45, farthest]],
        {borderDash: [4, 4], borderWidth: 1.5, pointHoverRadius: 0}));
    }
    for (const row of rows) {
      if (row.range !== null) {
        datasets.push(markerDataset(`${row.model} now`, COLOURS[row.model], [[row.angle, row.range]], 'circle',
          {backgroundColor: 'rgba(255,255,255,0)', borderWidth: 2.5}));
      }
    }
    sweepChart.data.datasets = datasets;
    sweepChart.update('none');
  }

  async function refreshAccuracy(state, rows, signal) {
    const datasets = [];
    const group = modelGroups(state).find((g) => !g.air);
    if (group) {
      const table = await ask(endpoint('accuracy', groupQuery(state, group, ['speed', 'angle', 'mass'])), signal);
      for (const model of group.models) {
        // A log axis has no place for an error of exactly zero.
        const points = table.filter((row) => row.model === model && row.range_error)
          .map((row) => [row.step, Math.abs(row.range_error)]);
        datasets.push(lineDataset(model, COLOURS[model], points, {borderWidth: 2, pointRadius: 3}));
      }
      for (const row of rows) {
        if (!takesAir(row.model) && row.range_error) {
          datasets.push(markerDataset(`${row.model} now`, COLOURS[row.model], [[row.step, Math.abs(row.range_error)]],
            'circle', {backgroundColor: 'rgba(255,255,255,0)', borderWidth: 2.5}));
        }
      }
    }
    // A chart with nothing to show (the air model alone) takes no room.
    $('accuracy-view').hidden = !datasets.length;
    accuracyChart.data.datasets = datasets;
    accuracyChart.update('none');
  }

  // ---- One update: at most one in flight, the latest state wins ----

  let pending = null; // the state waiting for its turn
  let running = false;
  let slowAbort = null; // stops the slow answers of a state already outdated
  let notice = ''; // what the status line says while nothing goes wrong

  function setStatus(text, isError = false) {
    const status = $('status');
    if (status.textContent !== text) status.textContent = text;
    status.classList.toggle('error', isError);
  }

  // Asks for what a redraw shows: each group's paths and summary rows, all at once, for one state.
  async function askLive(state) {
    const launch = ['speed', 'angle', 'step', 'mass'];
    const groups = modelGroups(state);
    const asked = groups.flatMap((group) => [
      ask(endpoint('path', groupQuery(state, group, launch, {points: String(PATH_POINTS), times: '1'}))),
      ask(endpoint('summary', groupQuery(state, group, launch, {text: '1'}))),
    ]);
    if (!groups.length) {
      // No model chosen: the drag-free curve alone, from the cheapest model's answer.
      asked.push(ask(endpoint('path', groupQuery(state, {models: ['exact'], air: false}, launch, {points: '10'}))));
    }
    const answered = await Promise.all(asked);
    const live = {state, paths: [], dragFree: null, rows: [], notes: []};
    for (let i = 0; i < groups.length; ++i) {
      live.paths.push(...answered[2 * i].paths);
      if (Array.isArray(answered[2 * i].notes)) live.notes.push(...answered[2 * i].notes);
      live.rows.push(...answered[2 * i + 1]);
    }
    live.dragFree = answered[0] ? answered[0].drag_free : null;
    // In the order of /api/models, whichever group answered them: drag-free, asked beside the
    // programs' models, comes after air.
    const order = (model) => MODELS.findIndex((m) => m.name === model);
    live.rows.sort((a, b) => order(a.model) - order(b.model));
    live.paths.sort((a, b) => order(a.model) - order(b.model));
    return live;
  }

  // The notes on the answer as a whole. The server says when a ball usually struck with spin was
  // asked about without; the page says it in its own words, without the command's option.
  function drawNotes(live) {
    const state = live.state;
    const notes = live.notes.map((note) => (/usually struck with spin/.test(note) && state.object
      ? `A struck ${state.object.replace(/-/g, ' ')} usually spins; this answer is for a ball without spin.`
      : note));
    const shown = [...new Set(notes)];
    $('notes').replaceChildren(...shown.map((note, i) => {
      const span = document.createElement('span');
      span.className = 'note';
      span.textContent = note + (i + 1 < shown.length ? ' ' : '');
      return span;
    }));
  }

  function redraw(live) {
    performance.mark('redraw-start');
    drawPaths(live);
    drawTable(live);
    drawNotes(live);
    performance.measure('redraw', 'redraw-start');
    performance.clearMarks('redraw-start');
    if (performance.getEntriesByName('redraw').length > 5000) performance.clearMeasures('redraw');
  }

  async function askSlow(state, live, signal) {
    const bestRows = await refreshBest(state, signal);
    await refreshAim(state, signal);
    drawPaths(live);
    await refreshSweep(state, live.rows, bestRows, signal);
    await refreshAccuracy(state, live.rows, signal);
  }

  async function pump() {
    running = true;
    document.documentElement.dataset.state = 'busy';
    while (pending) {
      const state = pending;
      pending = null;
      try {
        const live = await askLive(state);
        redraw(live);
        setStatus(notice);
        if (pending) continue;
        slowAbort = new AbortController();
        await askSlow(state, live, slowAbort.signal);
      } catch (error) {
        if (error.name !== 'AbortError') {
          setStatus(error.message, true);
          $('notes').replaceChildren(); // a refused answer has nothing to note
        }
      } finally {
        slowAbort = null;
      }
    }
    running = false;
    document.documentElement.dataset.state = 'idle';
  }

  // Takes the controls' state as the latest; the first call comes from the address, not the user.
  function changed(byUser = true) {
    if (byUser) notice = '';
    const state = readControls();
    writeAddress(state);
    pending = state;
    if (slowAbort) slowAbort.abort();
    if (!running) pump();
  }

  // ---- Export ----

  function download(blob, name) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  async function exportCsv() {
    const state = readControls();
    try {
      let text = '';
      for (const group of modelGroups(state)) {
        const query = groupQuery(state, group, ['speed', 'angle', 'step', 'mass'], {format: 'csv'});
        const csv = await ask(endpoint('summary', query), undefined, true);
        // The air model's rows join the others' under one header line.
        text += text ? csv.slice(csv.indexOf('\n') + 1) : csv;
      }
      if (!text) throw new Error('choose a model first');
      download(new Blob([text], {type: 'text/csv'}), 'trajectory.csv');
    } catch (error) {
      setStatus(error.message, true);
    }
  }

  // The paths chart as a PNG of twice its size on screen, whatever the screen's own pixel ratio:
  // sharp on a projector. The chart is drawn once more at that ratio, copied, and put back.
  const EXPORT_SCALE = 2;

  function pathsPng() {
    const chart = pathsChart;
    chart.options.devicePixelRatio = EXPORT_SCALE;
    chart.resize();
    const copy = document.createElement('canvas');
    copy.width = chart.canvas.width;
    copy.height = chart.canvas.height;
    copy.getContext('2d').drawImage(chart.canvas, 0, 0);
    delete chart.options.devicePixelRatio; // the screen's own again
    chart.resize();
    return new Promise((resolve) => copy.toBlob(resolve, 'image/png'));
  }

  async function exportPng() {
    download(await pathsPng(), 'trajectory.png');
  }

  async function exportSvg() {
    const state = readControls();
    const groups = modelGroups(state);
    try {
      if (!groups.length) throw new Error('choose a model first');
      // The picture takes one set of options: the air model's when it is the only one chosen.
      const group = groups.length === 1 ? groups[0] : {models: state.models.filter((m) => !takesAir(m)), air: false};
      const query = groupQuery(state, group, ['speed', 'angle', 'step', 'mass'], {format: 'svg'});
      const response = await fetch(endpoint('plot', query));
      if (!response.ok) {
        const body = await response.text();
        let message = `${response.status} ${response.statusText}`;
        try {
          message = JSON.parse(body).error || message;
        } catch (e) {
          // not JSON: keep the status line
        }
        throw new Error(message);
      }
      download(await response.blob(), 'trajectory.svg');
      if (groups.length > 1) setStatus('The SVG picture leaves out the air model; choose it alone to draw it.');
    } catch (error) {
      setStatus(error.message, true);
    }
  }

  // ---- The models ----

  // Builds a check box for each model /api/models lists, before the drag-free one, each with its
  // label and the colour of its curve; the programs' models are the ones a page opens with.
  async function loadModels() {
    MODELS = await ask('/api/models');
    const boxes = [];
    for (const model of MODELS) {
      COLOURS[model.name] = model.colour;
      const label = document.createElement('label');
      label.className = 'check';
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.name = 'model';
      box.value = model.name;
      const swatch = document.createElement('span');
      swatch.className = 'swatch';
      swatch.style.setProperty('--colour', model.colour);
      label.append(box, swatch, model.label);
      boxes.push(label);
    }
    $('drag-free').closest('label').before(...boxes);
    DEFAULTS.model = MODELS.filter((m) => m.program).map((m) => m.name).join(',');
  }

  // ---- The ball presets ----

  let objects = [];

  async function loadObjects() {
    try {
      objects = await ask('/api/objects');
    } catch (error) {
      setStatus(error.message, true);
      return;
    }
    const select = $('object');
    for (const ball of objects) {
      const option = document.createElement('option');
      option.value = ball.name;
      option.textContent = ball.name.replace(/-/g, ' ');
      select.append(option);
    }
    select.value = select.dataset.wanted || '';
    showObject();
  }

  // A chosen ball fills C_d and diameter with its own, which then are not the user's to change.
  function showObject() {
    const ball = objects.find((o) => o.name === $('object').value);
    for (const name of ['cd', 'diameter']) $(name).disabled = Boolean(ball);
    if (ball) {
      $('cd').value = String(ball.cd);
      $('diameter').value = String(ball.diameter);
      $('object-source').textContent = `${formatG6(ball.mass)} kg, ${formatG6(ball.diameter)} m across, ` +
        `C_d ${formatG6(ball.cd)}; ${ball.source}`;
    } else {
      $('object-source').textContent = '';
    }
  }

  // ---- Wiring ----

  async function start() {
    try {
      await loadModels();
    } catch (error) {
      setStatus(error.message, true);
    }
    const unknown = applyQuery(new URLSearchParams(location.search));
    document.body.classList.toggle('large', $('large').checked);
    makeCharts();
    for (const name of NUMBER_FIELDS) {
      const slider = $(name + '-slider');
      if (slider) {
        slider.addEventListener('input', () => {
          sliderToField(name);
          changed();
        });
      }
      $(name).addEventListener('input', () => {
        syncSlider(name);
        if (name !== 'distance') changed();
      });
    }
    angleSpan();
    for (const control of [$('height'), $('height-slider')]) control.addEventListener('input', angleSpan);
    $('distance').addEventListener('change', changed);
    $('distance').addEventListener('keydown', (event) => {
      if (event.key === 'Enter') {
        event.preventDefault();
        changed();
      }
    });
    $('aim').addEventListener('click', changed);
    $('clear-aim').addEventListener('click', () => {
      $('distance').value = '';
      changed();
    });
    for (const box of document.querySelectorAll('input[name="model"], #drag-free')) {
      box.addEventListener('change', changed);
    }
    $('object').addEventListener('change', () => {
      const wasBall = $('cd').disabled;
      showObject();
      if (!$('object').value && wasBall) $('cd').value = $('diameter').value = '';
      changed();
    });
    $('equal-scale').addEventListener('change', () => {
      writeAddress(readControls());
      fitEqualScale(pathsChart);
    });
    $('large').addEventListener('change', () => {
      document.body.classList.toggle('large', $('large').checked);
      Chart.defaults.font.size = $('large').checked ? 18 : 13;
      for (const chart of [pathsChart, topChart, sweepChart, accuracyChart]) chart.update('none');
      fitEqualScale(pathsChart);
      writeAddress(readControls());
    });
    $('controls').addEventListener('submit', (event) => event.preventDefault());
    $('play').addEventListener('click', togglePlay);
    $('export-csv').addEventListener('click', exportCsv);
    $('export-png').addEventListener('click', exportPng);
    $('export-svg').addEventListener('click', exportSvg);
    if (unknown.length) notice = `Left out what the page does not know: ${unknown.join(', ')}.`;
    setStatus(notice);
    loadObjects().then(() => changed(false));
  }

  if (typeof Chart === 'undefined') {
    $('status').textContent = 'The chart library did not load; the page cannot draw.';
    $('status').classList.add('error');
  } else {
    start();
  }
  // For the tests in a browser: the page's own formatting, as printf's, two of its drawings and
  // the PNG export.
  window.trajectoryPage = {formatG, drawTopView, drawTable, pathsPng};
})();
